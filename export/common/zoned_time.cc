// Zoned time texts.
#include "export/common/zoned_time.h"

#include <cstdio>

namespace velt::exporter {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::sys_seconds;

// Reads exactly n decimal digits from position at, refusing signs and spaces. The bounds are
// checked first, so callers may pass a position near or past the end of a short text. On failure
// value may hold a partial number and must not be used.
bool Digits(std::string_view s, size_t at, size_t n, int& value) {
  if (at + n > s.size()) return false;
  value = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<int> ParseUtcOffset(std::string_view text) {
  if (text == "Z") return 0;
  int hh = 0, mm = 0;
  // The length test comes first because the indexing after it needs all six characters. The limit
  // is on the sum: "+14:00" gives 840 and passes, "+14:01" gives 841 and fails.
  if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':' ||
      !Digits(text, 1, 2, hh) || !Digits(text, 4, 2, mm) || mm >= 60 || hh * 60 + mm > 14 * 60) {
    return std::nullopt;
  }
  int minutes = hh * 60 + mm;
  // The sign applies to hours and minutes together: "-03:30" is -(3 * 60 + 30) = -210.
  return text[0] == '-' ? -minutes : minutes;
}

std::string FormatUtcOffset(int offset_minutes) {
  if (offset_minutes == 0) return "Z";
  // Works on the absolute value so that neither / nor % yields a negative part: -210 becomes 210,
  // then 3 and 30. The remainder keeps the hours to two digits.
  int a = (offset_minutes < 0 ? -offset_minutes : offset_minutes) % (100 * 60);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%c%02d:%02d", offset_minutes < 0 ? '-' : '+', a / 60, a % 60);
  return buf;
}

std::string FormatZoned(const ZonedTime& t) {
  // floor, unlike a truncating cast, keeps the time of day from going negative before 1970: one
  // second before the epoch is 23:59:59 on 1969-12-31.
  sys_days day = std::chrono::floor<days>(t.reading);
  std::chrono::year_month_day ymd(day);
  std::chrono::hh_mm_ss<std::chrono::seconds> hms(t.reading - day);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  // The offset is only appended. The reading is already local time and is not shifted by it.
  return buf + FormatUtcOffset(t.offset_minutes);
}

std::string FormatUtc(sys_seconds t) { return FormatZoned(ZonedTime{t, 0}); }

std::string FormatReadingDate(sys_seconds reading) {
  return FormatZoned(ZonedTime{reading, 0}).substr(0, 10);
}

std::optional<WrittenTime> ParseWrittenTime(std::string_view text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // Digits checks its own bounds, but text[4] and text[7] do not, so the length test has to stand
  // before them.
  if (!Digits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !Digits(text, 5, 2, mo) ||
      text[7] != '-' || !Digits(text, 8, 2, d)) {
    return std::nullopt;
  }
  std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(mo),
                                  std::chrono::day(d)};
  // Refuses days the calendar does not have, such as 2026-02-30.
  if (!ymd.ok()) return std::nullopt;
  WrittenTime out;
  size_t at = 10;
  if (at == text.size()) {
    out.reading = sys_days(ymd);
    out.date_only = true;
    return out;
  }
  // text[10] exists here, since the length is at least 10 and not equal to 10. The colon at
  // position 13 needs its own bounds test before it is read.
  if ((text[at] != 'T' && text[at] != ' ') || !Digits(text, at + 1, 2, h) ||
      at + 3 >= text.size() || text[at + 3] != ':' || !Digits(text, at + 4, 2, mi)) {
    return std::nullopt;
  }
  // Skips the separator and "hh:mm", six characters, to position 16, where seconds, an offset or
  // the end may follow.
  at += 6;
  if (at < text.size() && text[at] == ':') {
    if (!Digits(text, at + 1, 2, s)) return std::nullopt;
    at += 3;
  }
  if (h > 23 || mi > 59 || s > 59) return std::nullopt;
  out.reading =
      sys_days(ymd) + std::chrono::hours(h) + std::chrono::minutes(mi) + std::chrono::seconds(s);
  // Whatever is left must be an offset as a whole, so a fraction of a second such as ".5Z" makes
  // the text invalid.
  if (at < text.size()) {
    out.offset_minutes = ParseUtcOffset(text.substr(at));
    if (!out.offset_minutes) return std::nullopt;
  }
  return out;
}

}  // namespace velt::exporter
