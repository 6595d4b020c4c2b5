// The table of velt-export's commands.
#include "export/commands.h"

#include <cstdint>

#include "export/camtrap/camtrap_dp.h"
#include "export/sort/folders.h"
#include "export/html/html_report.h"
#include "export/merge.h"
#include "export/summary.h"
#include "export/timelapse.h"
#include "export/time/time_commands.h"

namespace velt::exporter {
namespace {

// Sorted by name; velt-export -h lists them in this order.
const Command kCommands[] = {
    {"camtrap-dp", "a Camera Trap Data Package (Camtrap DP 1.0.2) to publish",
     "-deployments FILE -project FILE [-model M] [-threshold T] [-clock FILE] [-visit-gap D] "
     "[-names FILE] [-o DIR] "
     "[-media-root DIR | -media-url URL] [NAME=]RESULTS.csv...",
     1, SIZE_MAX, NewCamtrapDp},
    {"clock", "the clock file to fill in: a row per folder with its first and last times",
     "[-model M] -o CLOCK.csv [NAME=]RESULTS.csv...", 1, SIZE_MAX, NewClock},
    {"effort", "the cameras' working days (camtrapR's camera operation) and detection rates",
     "-o EFFORT.csv [-gap D] [-visit-gap D] [-clock FILE] [-model M] [-threshold T] "
     "[NAME=]RESULTS.csv...",
     1, SIZE_MAX, NewEffort},
    {"folders", "the card's pictures copied into a folder per label, verified",
     "-card DIR -to DEST [-model M] [-threshold T] [-animals] [-link] [-j N] RESULTS.csv", 1, 1,
     NewFolders},
    {"html", "a report for the browser: species, events, likely misses",
     "-card DIR [-model M] [-threshold T] [-clock FILE] [-visit-gap D] [-gap D] [-o FOLDER] "
     "[-j N] RESULTS.csv...",
     1, SIZE_MAX, NewHtml},
    {"merge", "one run-wide table from several, paths under each table's name",
     "[-model M] -o ALL.csv [NAME=]RESULTS.csv...", 1, SIZE_MAX, NewMerge},
    {"summary", "velt's summary again, of one table or of several together",
     "[-model M] [-threshold T] [-clock FILE] [NAME=]RESULTS.csv...", 1, SIZE_MAX, NewSummary},
    {"timelapse", "the recognition JSON that Timelapse imports",
     "[-model M] [-threshold T] [-clock FILE] [-visit-gap D] [-o FILE] RESULTS.csv", 1, 1,
     NewTimelapse},
    {"visits", "a row per visit: a camera's pictures without a long gap, one label by vote",
     "-o VISITS.csv [-visit-gap D] [-clock FILE] [-model M] [-threshold T] [NAME=]RESULTS.csv...",
     1, SIZE_MAX, NewVisits},
};

}  // namespace

std::span<const Command> Commands() { return kCommands; }

}  // namespace velt::exporter
