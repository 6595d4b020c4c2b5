// What every command that reads velt's run-wide tables shares: the -model
// and -threshold flags, NAME=PATH arguments, reading the tables strictly,
// checking them against the model, relabelling, and one table made of
// several. Functions run on one task.
#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "cli/flags.h"
#include "export/common/command.h"
#include "model/model_description.h"
#include "results/run_table.h"

namespace velt::exporter {

// -model, and -threshold for the commands that label.
struct TableFlags {
  std::string model;     // the model graph's path; only the .json beside it is read
  double threshold = 0;  // given: relabel with it

  // Registers -model (default velt.onnx beside the program, as velt's) and,
  // when with_threshold, -threshold.
  void Register(cli::FlagSet& flags, const Environment& env, bool with_threshold);
};

// One table as the command line named it.
struct NamedTable {
  std::string name;  // NAME of NAME=PATH, else the file's base name without ".csv"
  std::string path;  // as typed
  results::RunTable table;
};

// The tables of one command line and the model they were made with.
struct LoadedTables {
  // The model's description; its classes equal every table's, and its
  // threshold is that of the labels: -threshold, else the model's own.
  model::ModelDescription model;
  std::vector<NamedTable> tables;  // in argument order
};

// "NAME=PATH" as (NAME, PATH) when the text before the first "=" is not
// empty and holds no "/" or "\"; otherwise ("", arg): a path.
std::pair<std::string, std::string> SplitNamed(std::string_view arg);

// Reads the description of flags.model and every table of args (NAME=PATH
// or PATH), each strictly (ReadRunTable). Errors: the description's
// ("model description: ..."); "-threshold T: must be a number above 0";
// "-threshold T: must be at most 1 (1 - p_empty is never more)";
// a table's own; "PATH: the table's classes (a, b) are not those of the
// model MODEL (a, c)"; "two tables named \"N\" (P1, P2): name them NAME=PATH";
// a name "." or ".."; "the tables hold N MiB together, more than the 256
// MiB that velt-export works on at once (results::kMaxRunTableBytes): give
// fewer at a time" (the sizes of the files, before any is read). With
// "threshold" in given, every classified image's
// label is made again by velt's rule (LabelFor; a detector's by
// LabelForBoxes) with that threshold.
Result<LoadedTables> LoadTables(const TableFlags& flags, const std::set<std::string>& given,
                                std::span<const std::string> args);

// One table of all: with prefix, each table's file and folder cells gain
// its name and the platform's separator in front (folder "." becomes the
// name), so that equal paths of two cards stay apart; rows keep their
// order, table after table.
results::RunTable Combined(const LoadedTables& loaded, bool prefix);

// Combined, with the rows moved out of loaded rather than copied: its
// tables keep their names and paths, and their rows are left empty.
results::RunTable TakeCombined(LoadedTables& loaded, bool prefix);

// Writes contents to the file at path (as typed), replacing it whole and
// durably: a reader sees the old file or the new one, and the new one
// survives a power cut once this returns. A file that was there keeps its
// permission bits; a new one gets 0666 less the umask. Errors are the file
// layer's.
Result<> WriteWhole(std::string_view path, std::string_view contents);

}  // namespace velt::exporter
