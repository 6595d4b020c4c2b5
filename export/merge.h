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
// The tables beside the tables (ReadBesideTables) are merged the same
// way, so that the merged table keeps its boxes and clips: when any table
// has a box table, ALL_boxes.csv (results::BoxTablePath) holds every
// table's boxes, paths as in ALL.csv, with the frame column when a table
// has clips and the species columns when a box has a species; when any
// has a clip table, ALL_clips.csv (results::ClipTablePath) holds every
// clip; neither may be one of the tables read ("the box table t_boxes.csv
// is the box table t_boxes.csv: choose -o elsewhere" for "-o t" beside
// t.csv). The run table is written last. Tables without box or clip tables
// give ALL.csv alone, as before.
std::unique_ptr<CommandRun> NewMerge(const Environment& env);

}  // namespace velt::exporter
