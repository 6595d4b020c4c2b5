// -clock FILE, for every command that uses capture times: the clock file
// read against the command's tables and every recorded time corrected in
// place, the recorded one kept beside. Functions run on one task.
#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "cli/flags.h"
#include "export/common/tables.h"
#include "export/time/cameras.h"
#include "export/time/clock_file.h"

namespace velt::exporter {

// What the correction did, for the outputs that keep the recorded times.
struct CorrectedTimes {
  // Per table and row of the tables: the capture time as the camera
  // recorded it where the clock file changed it, else nullopt.
  std::vector<std::vector<std::optional<std::chrono::sys_seconds>>> recorded;
  CameraMap cameras;  // the deploymentIDs the clock file gives
  ClockFile clock;    // the file as read; no rows without -clock
};

// The pictures of loaded as one table of all names them (Combined with the
// prefix when there are several tables), with their recorded times.
std::vector<ClockPicture> ClockPictures(const LoadedTables& loaded);

struct ClockFlag {
  std::string path;  // the clock file; "" for none

  void Register(cli::FlagSet& flags);

  // Without a path: nothing changes (every recorded entry nullopt). With
  // one: reads and parses the file (ParseClockFile, the path as its name)
  // and replaces the capture time of every row of a listed folder by its
  // CorrectedReading. Errors: the file layer's, the parser's, the
  // correction's.
  Result<CorrectedTimes> Apply(LoadedTables& loaded) const;
};

}  // namespace velt::exporter
