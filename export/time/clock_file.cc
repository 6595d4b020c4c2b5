// The clock file: reading it strictly, its template, and the corrections.
#include "export/time/clock_file.h"

#include <cmath>
#include <set>

#include "export/time/cameras.h"
#include "export/time/duration.h"
#include "export/common/user_table.h"
#include "export/common/zoned_time.h"
#include "results/csv.h"
#include "results/time_format.h"

namespace velt::exporter {
namespace {

using std::chrono::sys_seconds;

// In the template's order.
constexpr std::string_view kColumns[] = {
    "folder",         "deploymentID", "firstTime",     "lastTime",      "pictures",
    "clockNote",      "offset",       "referenceFile", "referenceTime", "referenceFile2",
    "referenceTime2", "timeZone",     "utcOffset",     "dayMonthSwap",
};

// The reading with its day and month swapped, or nullopt when that is no date.
std::optional<sys_seconds> Swapped(sys_seconds reading, unsigned& bad_month) {
  // floor, unlike a truncating cast, also finds the right midnight for readings before 1970. The
  // time of day left over is added back unchanged at the end.
  const auto day = std::chrono::floor<std::chrono::days>(reading);
  const std::chrono::year_month_day ymd(day);
  // Set on success too, but the caller needs it only for the message when the swap fails:
  // 2026-05-13 would need month 13.
  bad_month = static_cast<unsigned>(ymd.day());
  const std::chrono::year_month_day swapped{ymd.year(), std::chrono::month(bad_month),
                                            std::chrono::day(static_cast<unsigned>(ymd.month()))};
  // The new day is the old month, at most 12, which each month has. So the swap fails only when
  // the old day is above 12.
  if (!swapped.ok()) return std::nullopt;
  return std::chrono::sys_days(swapped) + (reading - day);
}

// The swap and the zone of clock, not its shift.
Result<sys_seconds> Normalised(const FolderClock& clock, sys_seconds reading) {
  // The swap comes before the zone because the date decides whether summer time applies:
  // 2026-03-04 is winter time in Berlin, but the swapped 3 April is summer time.
  if (clock.swap_day_month) {
    unsigned month = 0;
    std::optional<sys_seconds> s = Swapped(reading, month);
    if (!s) {
      return Fail(clock.where + ": dayMonthSwap: " + results::FormatDate(reading) +
                  " has no month " + std::to_string(month));
    }
    reading = *s;
  }
  if (clock.zone) {
    // The reading becomes an instant in UTC, then a local time at the fixed offset. A Berlin
    // clock's 2026-05-01 06:00 is 04:00 UTC, which is 05:00 at +01:00. ParseClockFile refuses a
    // zone without an offset, so the fallback of 0 does not apply to its rows.
    reading = InstantOfReading(*clock.zone, reading) +
              std::chrono::minutes(clock.utc_offset_minutes.value_or(0));
  }
  return reading;
}

// One reference picture of a row: the file and the true time.
struct Reference {
  std::optional<size_t> file_column, time_column;
  sys_seconds reading{};  // the picture's, swapped and zoned
  sys_seconds true_time{};
};

}  // namespace

// NOLINTNEXTLINE(readability-function-size): 146 lines, new with the clock file; to be split
Result<ClockFile> ParseClockFile(std::string_view name, std::string_view text,
                                 const std::vector<ClockPicture>& pictures) {
  // Parsing stops at the first error and returns no partial result. Within a row the order
  // matters: the camera is known before its offsets are compared, and swap, offset and zone are
  // set before the reference pictures are normalised.
  Result<UserTable> table = ParseUserTable(name, text);
  if (!table) return std::unexpected(table.error());
  const std::string n(name);
  for (size_t c = 0; c < table->header.size(); ++c) {
    bool known = false;
    for (std::string_view k : kColumns) known = known || k == table->header[c];
    if (!known) {
      return Fail(n + ":1:" + std::to_string(c + 1) + ": unknown column " +
                  Quote(table->header[c]));
    }
  }
  const std::optional<size_t> folder_column = table->Column("folder");
  if (!folder_column) return Fail(n + ":1: no column \"folder\"");

  // Folders are looked up with "/" separators, but the rows keep the tables' spelling, which later
  // comparisons with ClockPicture::folder rely on.
  std::map<std::string, std::string> run_folders;  // slashed -> as the tables write it
  for (const ClockPicture& p : pictures) run_folders.emplace(SlashedFolder(p.folder), p.folder);

  ClockFile out;
  std::map<std::string, int64_t> folder_lines;
  struct CameraOffset {
    int64_t line;
    std::string text;
  };
  std::map<std::string, CameraOffset> camera_offsets;
  for (const UserTableRow& row : table->rows) {
    // A missing column and an empty cell both give null, so optional columns need no separate
    // check.
    auto cell = [&](std::string_view column) -> const std::string* {
      std::optional<size_t> c = table->Column(column);
      return c && !row.cells[*c].empty() ? &row.cells[*c] : nullptr;
    };
    // Call this only for a column known to exist, as after cell() has returned a value: the column
    // is dereferenced unchecked.
    auto where = [&](std::string_view column) { return table->Where(row, *table->Column(column)); };
    FolderClock clock;
    clock.line = row.line;
    clock.where = table->Where(row, *folder_column);
    const std::string* folder = cell("folder");
    if (folder == nullptr) return Fail(clock.where + ": folder is empty");
    auto f = run_folders.find(SlashedFolder(*folder));
    if (f == run_folders.end()) {
      return Fail(clock.where + ": folder " + Quote(*folder) + " is not a folder of the tables");
    }
    // The key is the tables' spelling, so rows that differ only in "/" and "\" count as the same
    // folder. When the insert fails, at points to the earlier row's line.
    if (auto [at, fresh] = folder_lines.emplace(f->second, row.line); !fresh) {
      return Fail(clock.where + ": folder " + Quote(*folder) + " has a row already, on line " +
                  std::to_string(at->second));
    }
    clock.folder = f->second;
    const std::string* id = cell("deploymentID");
    clock.camera = id != nullptr ? *id : DefaultCameraId(clock.folder);

    if (const std::string* s = cell("dayMonthSwap")) {
      if (*s != "true" && *s != "false") {
        return Fail(where("dayMonthSwap") + ": dayMonthSwap " + Quote(*s) +
                    " is not true or false");
      }
      clock.swap_day_month = *s == "true";
    }
    if (const std::string* s = cell("utcOffset")) {
      std::optional<int> offset = ParseUtcOffset(*s);
      if (!offset) {
        return Fail(where("utcOffset") + ": utcOffset " + Quote(*s) +
                    " is not +hh:mm, -hh:mm or Z (as +02:00)");
      }
      clock.utc_offset_minutes = *offset;
      // The first row of a camera that gives an offset sets the one that later rows must match.
      // Parsed minutes are compared, not text, so two spellings of one offset agree; the text is
      // kept for the message. Rows without an offset are not compared.
      auto [at, fresh] = camera_offsets.emplace(clock.camera, CameraOffset{row.line, *s});
      if (!fresh && ParseUtcOffset(at->second.text) != offset) {
        return Fail(where("utcOffset") + ": utcOffset " + *s + " of deploymentID " +
                    Quote(clock.camera) + " is not line " + std::to_string(at->second.line) +
                    "'s " + at->second.text);
      }
    }
    if (const std::string* s = cell("timeZone")) {
      clock.zone = FindTimeZone(*s);
      if (!clock.zone) {
        return Fail(where("timeZone") + ": timeZone " + Quote(*s) +
                    " is not a zone of the tz database (as Europe/Berlin)");
      }
      // This check tests presence, not value, so an offset of zero is accepted.
      if (!clock.utc_offset_minutes) {
        return Fail(where("timeZone") +
                    ": timeZone needs the utcOffset its readings are brought to (as +01:00)");
      }
    }

    // The shift: an offset, or one or two reference pictures.
    Reference refs[2];
    // Given references are packed to the front of refs. A row that fills only referenceFile2 and
    // referenceTime2 therefore has its reference in refs[0] and is treated as a single reference.
    int ref_count = 0;
    for (int r = 0; r < 2; ++r) {
      const std::string file_name = r == 0 ? "referenceFile" : "referenceFile2";
      const std::string time_name = r == 0 ? "referenceTime" : "referenceTime2";
      const std::string* file = cell(file_name);
      const std::string* when = cell(time_name);
      if (file == nullptr && when == nullptr) continue;
      if (file == nullptr || when == nullptr) {
        // The error points at the filled cell, since the column of the other one may not exist at
        // all.
        const std::string& given = file == nullptr ? time_name : file_name;
        const std::string& other = file == nullptr ? file_name : time_name;
        return Fail(where(given) + ": " + given + " needs " + other);
      }
      const ClockPicture* picture = nullptr;
      for (const ClockPicture& p : pictures) {
        // The folder must match too, so a row cannot take its reference from another folder's
        // picture. Only the file's separators are ignored.
        if (p.folder == clock.folder && SlashedFolder(p.file) == SlashedFolder(*file)) picture = &p;
      }
      if (picture == nullptr) {
        return Fail(where(file_name) + ": " + file_name + " " + Quote(*file) +
                    " is not a picture of the folder " + clock.folder);
      }
      if (!picture->reading) {
        return Fail(where(file_name) + ": " + file_name + " " + Quote(*file) +
                    " has no capture time");
      }
      std::optional<WrittenTime> t = ParseWrittenTime(*when);
      // The true time is subtracted from directly as a local time, so one with its own offset, or
      // without a time of day, is refused.
      if (!t || t->date_only || t->offset_minutes) {
        return Fail(where(time_name) + ": " + time_name + " " + Quote(*when) +
                    " is not a date and time without a zone (YYYY-MM-DD hh:mm:ss)");
      }
      // CorrectedReading adds the shift after the swap and the zone, so the shift must be measured
      // from a reading that has been through both. A swap that makes no date fails the whole file
      // here.
      Result<sys_seconds> reading = Normalised(clock, *picture->reading);
      if (!reading) return std::unexpected(reading.error());
      refs[ref_count] =
          Reference{table->Column(file_name), table->Column(time_name), *reading, t->reading};
      ++ref_count;
    }
    if (const std::string* s = cell("offset")) {
      // This needs the final ref_count, so offset is read after both references.
      if (ref_count > 0) {
        return Fail(where("offset") + ": give an offset or reference pictures, not both");
      }
      std::optional<std::chrono::seconds> d = ParseSignedDuration(*s);
      if (!d) {
        return Fail(where("offset") + ": offset " + Quote(*s) +
                    " is not a signed duration (as +1d 02:30:00, -00:59:30 or +2h)");
      }
      // anchor and drift keep their zero defaults, so the shift is the same for each reading.
      clock.shift_at_anchor = static_cast<double>(d->count());
    } else if (ref_count == 1) {
      // The shift is true time minus reading: a picture recorded at 06:00 and truly taken at 06:10
      // gives +600 seconds.
      clock.anchor = refs[0].reading;
      clock.shift_at_anchor = static_cast<double>((refs[0].true_time - refs[0].reading).count());
    } else if (ref_count == 2) {
      // Equal readings would make the divisor of the drift zero. They are compared after swap and
      // zone, as the drift uses them.
      if (refs[0].reading == refs[1].reading) {
        return Fail(table->Where(row, *refs[1].file_column) +
                    ": referenceFile2 has the reading of referenceFile: no drift follows");
      }
      clock.anchor = refs[0].reading;
      clock.shift_at_anchor = static_cast<double>((refs[0].true_time - refs[0].reading).count());
      const double second_shift =
          static_cast<double>((refs[1].true_time - refs[1].reading).count());
      // The slope between the two shifts. With shifts of 0 and 540 seconds and readings 90 days
      // (7,776,000 seconds) apart, the drift is about 0.0000694, or 6 seconds a day. The
      // references may come in either time order, since both differences then change sign.
      clock.drift = (second_shift - clock.shift_at_anchor) /
                    static_cast<double>((refs[1].reading - refs[0].reading).count());
    }
    // An offset of zero, or a utcOffset without a zone, leaves this false. A zone sets it even
    // where the readings happen to stay the same.
    clock.corrects =
        clock.swap_day_month || clock.zone || clock.shift_at_anchor != 0 || clock.drift != 0;
    out.rows.push_back(std::move(clock));
  }
  return out;
}

Result<sys_seconds> CorrectedReading(const FolderClock& clock, sys_seconds reading) {
  Result<sys_seconds> r = Normalised(clock, reading);
  if (!r) return r;
  // The distance from the anchor is negative for earlier readings, so the line extends both ways.
  // With 540 seconds of drift over 90 days, a reading 45 days after the anchor gets 270 seconds.
  const double shift =
      clock.shift_at_anchor + clock.drift * static_cast<double>((*r - clock.anchor).count());
  // llround gives the nearest whole second, with halves away from zero, where a plain cast would
  // cut the fraction off.
  return *r + std::chrono::seconds(static_cast<int64_t>(std::llround(shift)));
}

std::string ClockTemplate(const std::vector<ClockPicture>& pictures,
                          const std::vector<std::string>& unset_clock) {
  struct FolderSpan {
    std::optional<sys_seconds> first, last;
    int64_t pictures = 0;
  };
  // spans sorts its keys, so the order in which folders first appear is kept separately.
  std::vector<std::string> order;
  std::map<std::string, FolderSpan> spans;
  for (const ClockPicture& p : pictures) {
    auto [at, fresh] = spans.try_emplace(p.folder);
    if (fresh) order.push_back(p.folder);
    FolderSpan& s = at->second;
    ++s.pictures;
    if (p.reading) {
      // Pictures need not come in time order, so both ends are compared each time. first and last
      // are set by the same readings, so either both have a value or neither does.
      if (!s.first || *p.reading < *s.first) s.first = p.reading;
      if (!s.last || *p.reading > *s.last) s.last = p.reading;
    }
  }
  const std::set<std::string> unset(unset_clock.begin(), unset_clock.end());
  // The UTF-8 byte order mark lets spreadsheet programs such as Excel recognise the encoding of
  // folder names.
  std::string out = "\xef\xbb\xbf";
  results::AppendCsvRecord(out, std::vector<std::string>(std::begin(kColumns), std::end(kColumns)));
  for (const std::string& folder : order) {
    const FolderSpan& s = spans[folder];
    // "no times" wins over "looks unset" when a folder would qualify for both.
    std::string note = !s.first ? "no times" : unset.contains(folder) ? "looks unset" : "";
    // One cell per column, so the columns left for a person to fill in are written empty and the
    // record matches the header. The indices below follow kColumns and must change with its order.
    std::vector<std::string> cells(std::size(kColumns));
    cells[0] = folder;
    cells[1] = DefaultCameraId(folder);
    cells[2] = s.first ? results::FormatTime(*s.first) : "";
    cells[3] = s.last ? results::FormatTime(*s.last) : "";
    cells[4] = std::to_string(s.pictures);
    cells[5] = note;
    results::AppendCsvRecord(out, cells);
  }
  return out;
}

}  // namespace velt::exporter
