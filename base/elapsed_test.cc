/*
 * Checks the rate and remaining-time functions against one table of worked cases, and a real
 * Stopwatch against a short sleep.
 */
#include "base/elapsed.h"

#include <gtest/gtest.h>

#include <thread>

namespace velt::base {
namespace {

using std::chrono::nanoseconds;

TEST(ElapsedTest, RateAndTimeLeft) {
  struct {
    int64_t n, total, elapsed_ns;
    double per_second;
    int64_t left_ns;
  } cases[] = {
      {20, 45, 10'000'000'000, 2.0, 12'500'000'000},
      {45, 45, 22'500'000'000, 2.0, 0},
      {1, 1, 250'000'000, 4.0, 0},
      {1, 3600, 1'000'000'000, 1.0, 3'599'000'000'000},
      {3, 4, 0, 0.0, 0},  // no time passed: no rate
  };
  for (const auto& c : cases) {
    // For 20 of 45 in 10 s the rate is 2 per second, and the other 25 take 12.5 s.
    EXPECT_DOUBLE_EQ(PerSecond(c.n, nanoseconds(c.elapsed_ns)), c.per_second)
        << c.n << "/" << c.total;
    EXPECT_EQ(TimeLeft(c.n, c.total, nanoseconds(c.elapsed_ns)).count(), c.left_ns)
        << c.n << "/" << c.total;
  }
}

TEST(ElapsedTest, StopwatchCountsOnward) {
  const Stopwatch watch;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const nanoseconds first = watch.Elapsed();
  // sleep_for may oversleep, so only lower bounds are tested.
  EXPECT_GE(first, std::chrono::milliseconds(5));
  EXPECT_GE(watch.Elapsed(), first);
}

}  // namespace
}  // namespace velt::base
