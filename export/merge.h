// velt-export merge: one run-wide table made of several, in velt's own
// form, so that a run split over cards or machines is read as one.
#pragma once

#include <memory>
#include <string>

#include "export/common/command.h"

namespace velt::exporter {

// The command: "merge [-model M] -o ALL.csv [NAME=]RESULTS.csv..." writes
// Combined(tables, true) to ALL.csv, replacing it whole and durably. -o is
// required and refused by CheckOutputFile (export/common/output_check.h):
// "the CSV ALL.csv is the table a.csv: choose -o elsewhere". A merged table
// larger than results::kMaxRunTableBytes, which no command could read, is
// not written ("merge: the merged table would hold N MiB, ...").
std::unique_ptr<CommandRun> NewMerge(const Environment& env);

}  // namespace velt::exporter
