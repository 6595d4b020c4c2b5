// Durations as people write them.
#include "export/time/duration.h"

#include <cstdint>

namespace velt::exporter {
namespace {

// 100 years of 366 days, or 3,162,240,000 seconds: "36500d" passes and "40000d" does not.
constexpr int64_t kMaxSeconds = int64_t{100} * 366 * 86400;

// Reads the digits at text[at...]; false when there are none or too many.
bool Number(std::string_view text, size_t& at, int64_t& value) {
  const size_t from = at;
  value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    // Refusing a thirteenth digit keeps the arithmetic within int64_t: even twelve nines times
    // 86400 is about 8.6e16.
    if (at - from >= 12) return false;
    value = value * 10 + (text[at] - '0');
    ++at;
  }
  return at > from;
}

}  // namespace

std::optional<std::chrono::seconds> ParseDuration(std::string_view text) {
  constexpr std::string_view kUnits = "dhms";
  constexpr int64_t kUnitSeconds[] = {86400, 3600, 60, 1};
  size_t at = 0;
  size_t next_unit = 0;  // the units before it are used up
  int64_t total = 0;
  bool any = false;
  while (at < text.size()) {
    // Skips one space, and only after a part. A second space or a space at the end then fails in
    // Number, which finds no digit there.
    if (any && text[at] == ' ') ++at;
    int64_t n = 0;
    if (!Number(text, at, n)) return std::nullopt;
    if (at < text.size() && text[at] == ':') {
      // The clock part: hh:mm[:ss], last, in place of h, m and s.
      if (next_unit > 1) return std::nullopt;
      int64_t mm = 0, ss = 0;
      // The start is kept to insist on exactly two digits for the minutes, so "1:5:0" fails. The
      // hours have no such limit: "26:00" gives 93600 seconds.
      const size_t mm_at = ++at;
      if (!Number(text, at, mm) || at - mm_at != 2 || mm >= 60) return std::nullopt;
      if (at < text.size() && text[at] == ':') {
        const size_t ss_at = ++at;
        if (!Number(text, at, ss) || at - ss_at != 2 || ss >= 60) return std::nullopt;
      }
      if (at != text.size()) return std::nullopt;
      // The break below bypasses the limit check in the loop, which is why the limit is tested
      // again after it.
      total += n * 3600 + mm * 60 + ss;
      any = true;
      break;
    }
    if (at == text.size()) return std::nullopt;
    const size_t unit = kUnits.find(text[at]);
    // Units must move strictly forward through kUnits. After "1h" next_unit is 2, so a following
    // "d" (0) or another "h" (1) is refused.
    if (unit == std::string_view::npos || unit < next_unit) return std::nullopt;
    ++at;
    total += n * kUnitSeconds[unit];
    if (total > kMaxSeconds) return std::nullopt;
    next_unit = unit + 1;
    any = true;
  }
  if (!any || total > kMaxSeconds) return std::nullopt;
  return std::chrono::seconds(total);
}

std::optional<std::chrono::seconds> ParseSignedDuration(std::string_view text) {
  if (text.empty() || (text[0] != '+' && text[0] != '-')) return std::nullopt;
  std::optional<std::chrono::seconds> d = ParseDuration(text.substr(1));
  if (!d) return std::nullopt;
  // ParseDuration accepts no sign of its own, so a doubled one such as "+-3h" has already failed
  // here.
  return text[0] == '-' ? -*d : *d;
}

std::string DurationText(std::chrono::seconds d) {
  int64_t s = d.count();
  std::string out = s < 0 ? "-" : "";
  if (s < 0) s = -s;
  const std::pair<int64_t, char> units[] = {{86400, 'd'}, {3600, 'h'}, {60, 'm'}, {1, 's'}};
  // Takes out the largest unit first and carries the remainder on: 95400 gives 1d, leaving 9000,
  // then 2h, leaving 1800, then 30m.
  for (auto [size, unit] : units) {
    if (s >= size) {
      out += std::to_string(s / size) + unit;
      s %= size;
    }
  }
  return out == "" || out == "-" ? "0s" : out;
}

Result<std::chrono::seconds> ParseDurationFlag(std::string_view name, const std::string& value) {
  std::optional<std::chrono::seconds> d = ParseDuration(value);
  if (!d) {
    return Fail("-" + std::string(name) + " " + Quote(value) +
                ": not a duration (as 120s, 30m, 24h, 1d2h or 00:02:00)");
  }
  return *d;
}

}  // namespace velt::exporter
