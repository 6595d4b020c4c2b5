// Effort: the days each camera was working, from its first to its last
// picture, with long gaps as interruptions and clock resets found; its
// trap-nights; and the camera-operation table that camtrapR reads. Pure
// functions; safe to call from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velt::exporter {

struct EffortPicture {
  std::string camera;
  std::string folder;
  std::string file;
  std::optional<std::chrono::sys_seconds> time;  // the corrected capture time
};

struct CameraEffort {
  std::string camera;
  std::chrono::sys_days first_day{}, last_day{};  // of its placed pictures
  std::vector<bool> working;                      // per day from first_day to last_day
  int64_t trap_nights = 0;                        // the working days
  int64_t interruptions = 0;                      // gaps longer than the gap between two pictures
  int64_t placed = 0;                             // pictures with a time from 2000 on
  int64_t before_2000 = 0;                // pictures whose time lies before 2000: not placed
  std::vector<std::string> clock_resets;  // "FILE: TIME after TIME": a folder's clock went back
  std::vector<std::string> overlaps;      // "FOLDER1 and FOLDER2 overlap from T1 to T2"
};

// The effort of each camera (in the order the pictures first name it),
// cameras without a placed picture left out. A picture is placed when it
// has a time from 2000-01-01 on. The placed pictures, in time order, form
// runs in which each follows the one before by at most gap; a day is
// working when a run covers part of it (a run of one picture covers its
// own day), and each step between two runs is an interruption. A clock
// reset is a picture whose time is earlier than that of the picture before
// it in its folder, in the pictures' order (a camera names its files in
// the order it takes them). Two folders of one camera overlap when the
// spans of their placed pictures share more than an instant.
std::vector<CameraEffort> ComputeEffort(const std::vector<EffortPicture>& pictures,
                                        std::chrono::seconds gap);

// The camera-operation table in camtrapR's layout: a header of "" and one
// column per calendar day ("YYYY-MM-DD") from the earliest first_day to the
// latest last_day, then a row per camera, its ID first, each day 1
// (working), 0 (not working) or NA (before its first or after its last
// day). CSV with LF line ends, as R's read.csv(f, row.names = 1,
// check.names = FALSE) reads it.
std::string CameraOperationTable(const std::vector<CameraEffort>& cameras);

}  // namespace velt::exporter
