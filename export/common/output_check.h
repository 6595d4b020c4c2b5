// The checks every command makes of a file it is about to write: it is
// none of the files the command reads, by identity, and nothing but a
// regular file sits at its name. Functions run on one task; the file system
// may change meanwhile.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "export/common/command.h"
#include "export/common/tables.h"

namespace velt::exporter {

// A file a command reads, and what it is in messages ("table", "model").
struct ReadFile {
  std::string what;
  std::string path;  // as typed
};

// What every command that reads tables reads or runs with: each table of
// args (NAME=PATH or PATH), the model and its description, the runtime
// library beside the program and the program itself.
std::vector<ReadFile> FilesRead(const TableFlags& flags, const Environment& env,
                                std::span<const std::string> args);

// Whether output (as typed) may be written by a command that reads inputs.
// Errors: "the KIND OUT is the WHAT PATH: choose -o elsewhere" when output
// is, by identity (links followed), one of inputs; "the KIND OUT is not a
// regular file: choose -o elsewhere" when something other than a regular
// file (or a link to one) is there: a folder, a device, a pipe.
Result<> CheckOutputFile(std::string_view kind, std::string_view output,
                         const std::vector<ReadFile>& inputs);

}  // namespace velt::exporter
