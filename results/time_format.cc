// Text forms of capture times, local dates and durations. Stateless.
#include "results/time_format.h"

#include <cstdio>
#include <ctime>
#include <limits>

#include "base/os.h"

namespace velt::results {
namespace {

constexpr int64_t kSecond = 1000000000;

// CivilOf fills it with a month and day counted from 1 and second_of_day from 0 to 86399.
struct Civil {
  int year;
  unsigned month, day;
  int64_t second_of_day;
};

Civil CivilOf(CaptureTime t) {
  using namespace std::chrono;
  // floor goes toward the past, where a plain cast would go toward zero: 1969-12-31 23:59:59 is -1
  // s, which gives day -1 and second 86399, not a negative time of day.
  const sys_days date = floor<days>(t);
  const year_month_day ymd{date};
  return {int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()), (t - date).count()};
}

std::string DateText(int year, unsigned month, unsigned day) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", year, month, day);
  return buf;
}

}  // namespace

std::string FormatTime(CaptureTime t) {
  const Civil c = CivilOf(t);
  char buf[32];
  std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", int(c.second_of_day / 3600),
                int(c.second_of_day / 60 % 60), int(c.second_of_day % 60));
  return DateText(c.year, c.month, c.day) + buf;
}

std::string FormatDate(CaptureTime t) {
  const Civil c = CivilOf(t);
  return DateText(c.year, c.month, c.day);
}

std::string FormatLocalDate(std::chrono::system_clock::time_point t) {
  const std::tm local = os::LocalTime(std::chrono::system_clock::to_time_t(t));
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 1 become 2024-02.
  return DateText(local.tm_year + 1900, unsigned(local.tm_mon + 1), unsigned(local.tm_mday));
}

int64_t RoundToSecond(int64_t ns) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max() / kSecond;
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min() / kSecond;
  int64_t q = ns / kSecond;  // toward zero; the remainder has the sign of ns
  const int64_t r = ns % kSecond;
  // Rounding looks at the remainder, because adding half a second to ns first could overflow.
  // 1500000000 has q 1 and r 500000000 and gives 2 s; at the int64_t maximum q already equals kMax
  // and stays.
  if (r >= kSecond / 2 && q < kMax) ++q;
  if (r <= -kSecond / 2 && q > kMin) --q;
  return q * kSecond;
}

std::string FormatDuration(int64_t ns) {
  // In unsigned arithmetic, so that the most negative value has a magnitude.
  const uint64_t magnitude = ns < 0 ? 0 - static_cast<uint64_t>(ns) : static_cast<uint64_t>(ns);
  const uint64_t secs = magnitude / kSecond;
  const unsigned long long h = secs / 3600, m = secs / 60 % 60, s = secs % 60;
  char buf[64];
  // A negative duration under one second prints as "0s", not "-0s".
  const char* sign = ns < 0 && secs > 0 ? "-" : "";
  // The largest nonzero unit picks the form, and smaller units stay even when zero: 7203 s gives
  // "2h0m3s".
  if (h > 0) {
    std::snprintf(buf, sizeof buf, "%s%lluh%llum%llus", sign, h, m, s);
  } else if (m > 0) {
    std::snprintf(buf, sizeof buf, "%s%llum%llus", sign, m, s);
  } else {
    std::snprintf(buf, sizeof buf, "%s%llus", sign, s);
  }
  return buf;
}

}  // namespace velt::results
