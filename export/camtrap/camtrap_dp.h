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
// name), the user's files and velt's events and clock check, and writes the
// package folder DIR (default "camtrap-dp") whole. Without a deployments
// file that has a row for every folder of the run, or without a project
// file, it writes the templates DIR-deployments.csv and DIR-project.json
// beside DIR (never over an existing file) and fails saying so. Images that
// cannot be media rows are listed with the reason in DIR-left-out.csv.
std::unique_ptr<CommandRun> NewCamtrapDp(const Environment& env);

}  // namespace velt::exporter
