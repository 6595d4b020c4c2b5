#include "export/time/time_zone.h"

#include <gtest/gtest.h>

#include "results/time_format.h"

namespace velt::exporter {
namespace {

using namespace std::chrono;

sys_seconds At(int y, int m, int d, int hh, int mm) {
  return sys_days(year(y) / m / d) + hours(hh) + minutes(mm);
}

TEST(TimeZoneTest, FindsZonesByExactName) {
  ASSERT_TRUE(FindTimeZone("Europe/Berlin"));
  EXPECT_EQ(FindTimeZone("Europe/Berlin")->name, "Europe/Berlin");
  EXPECT_TRUE(FindTimeZone("Africa/Abidjan"));
  EXPECT_TRUE(FindTimeZone("UTC"));
  EXPECT_FALSE(FindTimeZone("europe/berlin"));
  EXPECT_FALSE(FindTimeZone("Mars/Olympus"));
  EXPECT_FALSE(FindTimeZone(""));
}

TEST(TimeZoneTest, OffsetsFollowTheRulesOfTheirYear) {
  const TimeZone berlin = *FindTimeZone("Europe/Berlin");
  // 2026-03-29 01:00 UTC: summer time starts.
  EXPECT_EQ(OffsetAt(berlin, At(2026, 3, 29, 0, 59)), hours(1));
  EXPECT_EQ(OffsetAt(berlin, At(2026, 3, 29, 1, 0)), hours(2));
  EXPECT_EQ(OffsetAt(berlin, At(1990, 7, 1, 0, 0)), hours(1));  // before the table: 2000's
  // The United States moved their change in 2007: 2006-03-20 was still standard time.
  const TimeZone ny = *FindTimeZone("America/New_York");
  EXPECT_EQ(OffsetAt(ny, At(2006, 3, 20, 12, 0)), hours(-5));
  EXPECT_EQ(OffsetAt(ny, At(2007, 3, 20, 12, 0)), hours(-4));
  // Brazil gave up summer time in 2019.
  const TimeZone sp = *FindTimeZone("America/Sao_Paulo");
  EXPECT_EQ(OffsetAt(sp, At(2018, 12, 1, 12, 0)), hours(-2));
  EXPECT_EQ(OffsetAt(sp, At(2020, 12, 1, 12, 0)), hours(-3));
}

TEST(TimeZoneTest, ReadingsAroundTheSteps) {
  const TimeZone berlin = *FindTimeZone("Europe/Berlin");
  const struct {
    sys_seconds reading;
    sys_seconds instant;
  } cases[] = {
      {At(2026, 3, 29, 1, 59), At(2026, 3, 29, 0, 59)},    // winter, just before the step
      {At(2026, 3, 29, 3, 0), At(2026, 3, 29, 1, 0)},      // summer, just after
      {At(2026, 3, 29, 2, 30), At(2026, 3, 29, 1, 30)},    // skipped: the offset before the step
      {At(2026, 10, 25, 2, 30), At(2026, 10, 25, 0, 30)},  // shown twice: the earlier
      {At(2026, 10, 25, 3, 0), At(2026, 10, 25, 2, 0)},
      {At(2026, 7, 1, 12, 0), At(2026, 7, 1, 10, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(results::FormatTime(InstantOfReading(berlin, c.reading)),
              results::FormatTime(c.instant))
        << results::FormatTime(c.reading);
  }
}

}  // namespace
}  // namespace velt::exporter
