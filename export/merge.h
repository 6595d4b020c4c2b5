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
//
// The side tables beside the tables (ReadSideTables) are merged the same
// way, so that the merged table keeps its boxes and clips: when any table
// has a box table, ALL_boxes.csv (results::BoxTablePath) holds every
// table's boxes, paths as in ALL.csv, with the frame column when a table
// has clips and the species columns when a box has a species; when any
// has a clip table, ALL_clips.csv (results::ClipTablePath) holds every
// clip. The run table is written last, so that no merged table stands
// beside side tables of another merge. Tables without side tables give
// ALL.csv alone, as before.
std::unique_ptr<CommandRun> NewMerge(const Environment& env);

}  // namespace velt::exporter
