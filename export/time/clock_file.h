// The clock file: one row per camera folder, with what its first and last
// readings were, filled in by a person with how to correct its clock (an
// offset, one or two reference pictures and their true times, the time zone
// it followed, a day/month swap) and which camera it belongs to; and the
// correction of a reading that follows from a row. Nothing here touches a
// picture. Pure functions; safe to call from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "export/time/time_zone.h"

namespace velt::exporter {

// A picture of the run, as the clock file needs to know it.
struct ClockPicture {
  std::string folder;                               // the folder as the tables name it
  std::string file;                                 // the picture's path as the tables name it
  std::optional<std::chrono::sys_seconds> reading;  // its recorded capture time
};

// How one folder's readings become true ones. In this order: the day and
// the month swapped; a reading of a clock that followed a zone brought to
// the fixed offset utc_offset_minutes; then a shift of
// shift_at_anchor + drift * (reading - anchor) seconds (a fixed offset has
// drift 0; two reference pictures give the line through both, extrapolated
// beyond them).
struct FolderClock {
  int64_t line = 0;    // the clock file's row
  std::string where;   // "NAME:LINE:COLUMN" of the row's folder cell, for messages
  std::string folder;  // as the tables name it
  std::string camera;  // the deploymentID: the camera the folder belongs to
  std::optional<int> utc_offset_minutes;  // the row's utcOffset, if given
  bool swap_day_month = false;
  std::optional<TimeZone> zone;
  std::chrono::sys_seconds anchor{};
  double shift_at_anchor = 0;  // seconds
  double drift = 0;            // seconds of shift per second of reading
  bool corrects = false;       // any correction at all
};

struct ClockFile {
  std::vector<FolderClock> rows;  // in file order
};

// Columns, by header name in any order; only folder is required:
// folder, deploymentID, firstTime, lastTime, pictures, clockNote (the
// template's, not read), offset (ParseSignedDuration's form, "+1d 02:30:00"),
// referenceFile and referenceTime, referenceFile2 and referenceTime2 (a
// picture of the row's folder as the tables name it, with "/" or "\", and
// the time its clock should have shown, "YYYY-MM-DD hh:mm[:ss]" without a
// zone), timeZone (an IANA name), utcOffset (+hh:mm, -hh:mm or Z; needed with
// timeZone), dayMonthSwap (true or false). Errors read "NAME:LINE:COLUMN:
// what": an unknown column, a folder that is not one of pictures' or has a
// row already, a bad cell, offset together with a reference picture, a
// reference file that is not a picture of the folder or has no capture
// time, two reference pictures with the same reading, timeZone without
// utcOffset, and two rows of one deploymentID with different utcOffsets
// (naming the other line). A row's deploymentID defaults to
// DefaultDeploymentId of its folder.
Result<ClockFile> ParseClockFile(std::string_view name, std::string_view text,
                                 const std::vector<ClockPicture>& pictures);

// The true reading of one recorded by clock's folder. Fails when a day/month
// swap makes no date: "WHERE: dayMonthSwap: 2026-05-13 has no month 13".
Result<std::chrono::sys_seconds> CorrectedReading(const FolderClock& clock,
                                                  std::chrono::sys_seconds reading);

// A clock file to fill in: a byte order mark, the header of every column,
// then one row per folder in the order the pictures first name it, with its
// default deploymentID, its first and last recorded capture time
// ("YYYY-MM-DD hh:mm:ss"), its number of pictures and its clock note ("looks
// unset" for the folders in unset_clock, "no times" for one without any
// capture time).
std::string ClockTemplate(const std::vector<ClockPicture>& pictures,
                          const std::vector<std::string>& unset_clock);

}  // namespace velt::exporter
