// Writing the result tables: the run-wide CSV (one line per image) and the
// prediction CSV in every folder that holds images (their cells:
// results/result_table.h). Functions run on one task and keep no state.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "model/model_description.h"
#include "results/image_result.h"
#include "results/result_table.h"

namespace velt::results {

// Writes the run-wide table at path. A regular file there (or a new one)
// is replaced whole through ReplaceFileKeepingMode: a failure leaves the
// previous table as it was, or no file. A link there is replaced by the
// table, never written through, unless it leads to something that is not
// a regular file; such a thing (a device such as /dev/null, a pipe, a
// folder) is opened and written in place, as a stream is, and a failure
// there leaves what was written. Errors are the file errors, unchanged.
Result<> WriteRunTable(std::string_view path, std::string_view root,
                       const std::vector<std::string>& files, const model::ModelDescription& model,
                       const std::vector<ImageResult>& rows);

// Writes table at path (text as typed) as WriteRunTable writes the run
// table: replaced whole, a link replaced rather than written through, a
// device, pipe or folder written in place. Errors are the file errors,
// unchanged.
Result<> WriteTableAt(std::string_view path, const std::vector<Record>& table);

// Replaces the table at path whole (ReplaceFileKeepingMode: the mode of
// the table it replaces, 0666 less the umask for a new one), so that a
// reader sees the old table or the new one and a link at path is never
// followed. Errors are the durable writer's, unchanged.
Result<> WriteCsvTable(const std::filesystem::path& path, const std::vector<Record>& table);

// What WriteFolderTables did: folders whose table was written, and those
// whose table could not be.
struct FolderTableCounts {
  int64_t written = 0;
  int64_t failed = 0;
};

// Writes the prediction table of every folder that holds images (the
// directory part of each path as it stands in files), named
// PredsFileName(model, date), folders in ascending order of their path
// text. A table that cannot be written prints "velt: preds CSV not written:
// PATH MESSAGE\n" on messages (PATH the table's path) and the next folder
// follows; that folder keeps its previous table, if it had one.
FolderTableCounts WriteFolderTables(const std::vector<std::string>& files,
                                    const std::vector<ImageResult>& rows,
                                    const model::ModelDescription& model, std::string_view date,
                                    std::FILE* messages = stderr);

// "velt-" followed by the model's version, as it is.
std::string FilterName(const model::ModelDescription& model);

// "preds_FILTER_DATE.csv" with every character that a file name may not hold
// on Windows or POSIX (control characters and <>:"/\|?*) replaced by "_",
// so that no version leads outside the image's folder. A name longer than
// kMaxDurableNameBytes keeps as much of FILTER as fits, cut between UTF-8
// characters, followed by "~" and eight hexadecimal digits of a hash of the
// whole filter name (FNV-1a, 32 bits), so that two long versions that
// start alike still get tables of their own: "preds_velt-LONG...~1a2b3c4d_DATE.csv".
std::string PredsFileName(const model::ModelDescription& model, std::string_view date);

}  // namespace velt::results
