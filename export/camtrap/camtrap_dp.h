// velt-export camtrap-dp: a run as a Camera Trap Data Package (Camtrap DP
// 1.0.2), ready to publish. camtrap_tables.h holds the mapping; this is the
// command around it.
#pragma once

#include <memory>

#include "export/common/command.h"

namespace velt::exporter {

// "camtrap-dp -deployments FILE -project FILE [-model M] [-threshold T]
// [-names FILE] [-o DIR] [-media-root DIR | -media-url URL] RESULTS.csv...":
// reads the tables (several are combined, each path under its table's
// name) with the box and clip tables beside them (ReadBesideTables), the
// user's files and velt's events and clock check, and writes the package
// folder DIR (default "camtrap-dp") whole. Without a deployments
// file that has a row for every folder of the run, or without a project
// file, it writes the templates DIR-deployments.csv and DIR-project.json
// beside DIR (never over an existing file) and fails saying so. Images that
// cannot be media rows are listed with the reason in DIR-left-out.csv. A
// cell of the deployments or names file that a spreadsheet would take as a
// formula is kept, with a line "warning: NAME:LINE:COLUMN: ..." on the
// standard error. Before anything is written, the package's files and the
// left-out list are checked by CheckOutputFile against the tables, the
// user's files, the model and the program ("the package file
// DIR/media.csv is the table ...: choose -o elsewhere").
std::unique_ptr<CommandRun> NewCamtrapDp(const Environment& env);

}  // namespace velt::exporter
