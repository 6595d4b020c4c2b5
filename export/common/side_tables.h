// The tables velt writes beside a run table (a detector's box table, the
// clip table of a run that read clips), read for the tables of a command
// line, and the results of the rows made whole again from them. Functions
// run on one task and keep no state.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "export/common/tables.h"
#include "results/box_table.h"
#include "results/clip_table.h"
#include "results/image_result.h"

namespace velt::exporter {

// What lies beside one run table.
struct SideTables {
  // The box table (results::BoxTablePath of the table's path), read when
  // the model is a detector and the file is there; nullopt otherwise.
  std::optional<results::BoxesByFile> boxes;
  // The clip table (results::ClipTablePath), read when the file is there.
  std::optional<results::ClipsByFile> clips;
};

// The side tables of each of loaded.tables, in the same order. A file that
// is there but cannot be read or parsed is an error: ReadBoxTable's or
// ReadClipTable's, unchanged.
Result<std::vector<SideTables>> ReadSideTables(const LoadedTables& loaded);

// Adds to result what the side tables hold of the row whose file cell is
// file: its boxes (none when the box table lists none for it) and, when the
// clip table names it, its clip.
void AddSideResults(const SideTables& side, const std::string& file, results::ImageResult& result);

// Whether any box of any table went through a classifier (a chain): one
// with a species.
bool AnyBoxSpecies(const std::vector<SideTables>& sides);

}  // namespace velt::exporter
