/*
 * Checks the formatters and the rounding against tables of inputs and expected results, with rows
 * at the edges: leap days, times before the epoch, exact halves and the limits of int64_t. The
 * local-date test also depends on the process-wide TZ variable, which a scoped holder changes for
 * one row and then puts back. No other thread should read the zone or the environment while that
 * test runs.
 */
#include "results/time_format.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <limits>
#include <optional>
#include <string>

#include "base/os.h"

namespace velt::results {
namespace {

using namespace std::chrono;

CaptureTime At(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return CaptureTime{sys_days{year{y} / month{mo} / day{d}}} + hours{h} + minutes{mi} + seconds{s};
}

TEST(TimefmtTest, CaptureTimeAndDate) {
  struct {
    CaptureTime t;
    const char* time;
    const char* date;
  } cases[] = {
      {At(2023, 7, 14, 5, 6, 7), "2023-07-14 05:06:07", "2023-07-14"},
      {At(1991, 1, 1, 0, 0, 0), "1991-01-01 00:00:00", "1991-01-01"},
      {At(2024, 2, 29, 23, 59, 59), "2024-02-29 23:59:59", "2024-02-29"},
      {At(9999, 12, 31, 12, 0, 0), "9999-12-31 12:00:00", "9999-12-31"},
      {At(1969, 12, 31, 23, 59, 59), "1969-12-31 23:59:59", "1969-12-31"},  // before the epoch
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatTime(c.t), c.time);
    EXPECT_EQ(FormatDate(c.t), c.date);
  }
}

TEST(TimefmtTest, RoundToSecond) {
  // The last row is the highest half that can still round up: its quotient 9223372035 is one below
  // the limit, so it reaches 9223372036 exactly.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct {
    int64_t ns, want;
  } cases[] = {
      {0, 0},
      {499999999, 0},
      {500000000, 1000000000},
      {1499999999, 1000000000},
      {1500000000, 2000000000},
      {2500000000, 3000000000},  // halves go away from zero, not to even
      {-499999999, 0},
      {-500000000, -1000000000},
      {-2500000000, -3000000000},
      {kMax, 9223372036000000000},   // the next second up does not fit
      {kMin, -9223372036000000000},  // nor the next one down
      {9223372035500000000, 9223372036000000000},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundToSecond(c.ns), c.want) << c.ns;
}

TEST(TimefmtTest, Duration) {
  // Both int64_t limits hold 9223372036 whole seconds: 2562047 hours leave 2836 s, which is
  // 47m16s.
  constexpr int64_t s = 1000000000;
  struct {
    int64_t ns;
    const char* want;
  } cases[] = {
      {0, "0s"},
      {45 * s, "45s"},
      {60 * s, "1m0s"},
      {65 * s, "1m5s"},
      {3599 * s, "59m59s"},
      {3600 * s, "1h0m0s"},
      {7203 * s, "2h0m3s"},
      {100 * 3600 * s + 61 * s, "100h1m1s"},
      {-65 * s, "-1m5s"},
      {1999999999, "1s"},  // a fraction is not shown
      {-400000000, "0s"},
      {std::numeric_limits<int64_t>::min(), "-2562047h47m16s"},
      {std::numeric_limits<int64_t>::max(), "2562047h47m16s"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.ns), c.want) << c.ns;
}

// Runs with TZ set to zone, restoring the previous setting afterwards.
class LocalZone {
 public:
  explicit LocalZone(const char* zone) {
    // The text is copied before TZ changes, since the pointer from getenv may not survive the
    // change.
    if (const char* old = getenv("TZ")) old_ = old;
    os::SetEnvironment("TZ", zone);
    // Makes the C library take up the new TZ; a thread-safe local time call need not reread it.
    tzset();
  }
  ~LocalZone() {
    os::SetEnvironment("TZ", old_);
    tzset();
  }

 private:
  // No value means that TZ was not set at all, which differs from set to an empty text.
  std::optional<std::string> old_;
};

TEST(TimefmtTest, LocalDateFollowsTheZone) {
  // POSIX zone texts give the hours to add to local time to reach UTC, so "+5" lies west. There
  // 02:30 on March 1 is 21:30 the day before.
  struct {
    const char* zone;
    CaptureTime utc;
    const char* want;
  } cases[] = {
      {"UTC0", At(2024, 3, 1, 2, 30, 0), "2024-03-01"},
      {"WST+5", At(2024, 3, 1, 2, 30, 0), "2024-02-29"},  // five hours behind UTC
      {"WST+5", At(2023, 3, 1, 2, 30, 0), "2023-02-28"},
      {"EST-3", At(2024, 2, 29, 22, 30, 0), "2024-03-01"},  // three hours ahead
      {"EST-3", At(2024, 2, 29, 20, 59, 59), "2024-02-29"},
  };
  for (const auto& c : cases) {
    // Declared inside the loop, so each row's zone is undone before the next is set.
    LocalZone zone(c.zone);
    EXPECT_EQ(FormatLocalDate(system_clock::time_point(c.utc)), c.want)
        << c.zone << " " << FormatTime(c.utc);
  }
}

}  // namespace
}  // namespace velt::results
