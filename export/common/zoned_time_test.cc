/*
 * Checks the texts of zoned times in both directions: offsets and written times parsed from
 * strings, and readings formatted back into them. The parsing tests are tables of accepted and
 * refused texts, with the text printed when a case fails. Expected times are built from chrono
 * literals, so no time zone of the machine enters into them.
 */
#include "export/common/zoned_time.h"

#include <gtest/gtest.h>

namespace velt::exporter {
namespace {

using namespace std::chrono;

TEST(ZonedTimeTest, Offsets) {
  // An empty want is nullopt, a refusal, which differs from an offset of 0. "Z" and "+00:00" both
  // read as 0, but 0 is written only as "Z".
  struct {
    std::string text;
    std::optional<int> want;
  } cases[] = {
      {"+02:00", 120}, {"-03:30", -210}, {"Z", 0},      {"+00:00", 0},
      {"+14:00", 840}, {"+14:01", {}},   {"+2", {}},    {"+0200", {}},
      {"02:00", {}},   {"+02:60", {}},   {"+2:00", {}}, {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseUtcOffset(c.text), c.want) << c.text;
  EXPECT_EQ(FormatUtcOffset(120), "+02:00");
  EXPECT_EQ(FormatUtcOffset(-210), "-03:30");
  EXPECT_EQ(FormatUtcOffset(0), "Z");
}

TEST(ZonedTimeTest, Formats) {
  sys_seconds t = sys_days(2026y / 3 / 3) + 21h + 14min + 5s;
  EXPECT_EQ(FormatZoned(ZonedTime{t, 60}), "2026-03-03T21:14:05+01:00");
  EXPECT_EQ(FormatZoned(ZonedTime{t, -300}), "2026-03-03T21:14:05-05:00");
  // A clock 60 minutes ahead of UTC reads 21:14:05 at the instant 20:14:05 UTC.
  EXPECT_EQ(ZonedTime(t, 60).Instant(), t - 1h);
  EXPECT_EQ(FormatUtc(t), "2026-03-03T21:14:05Z");
  EXPECT_EQ(FormatReadingDate(t), "2026-03-03");
}

TEST(ZonedTimeTest, WrittenTimes) {
  sys_seconds day = sys_days(2026y / 3 / 1);
  // The reading stays as written even with a zone: 12:30:15+01:00 is expected as 12:30:15 with an
  // offset of 60. For refused texts the last three fields are placeholders that are not compared.
  struct {
    std::string text;
    bool ok;
    sys_seconds reading;
    std::optional<int> offset;
    bool date_only;
  } cases[] = {
      {"2026-03-01", true, day, {}, true},
      {"2026-03-01 12:30", true, day + 12h + 30min, {}, false},
      {"2026-03-01T12:30:15", true, day + 12h + 30min + 15s, {}, false},
      {"2026-03-01T12:30:15+01:00", true, day + 12h + 30min + 15s, 60, false},
      {"2026-03-01 12:30Z", true, day + 12h + 30min, 0, false},
      {"2026-02-30", false, {}, {}, false},
      {"2026-03-01 24:00", false, {}, {}, false},
      {"2026-03-01T12:30:15.5Z", false, {}, {}, false},
      {"01/03/2026", false, {}, {}, false},
      {"2026-03-01 12", false, {}, {}, false},
  };
  for (const auto& c : cases) {
    std::optional<WrittenTime> t = ParseWrittenTime(c.text);
    // A disagreement ends the test here, so the continue below is reached only by texts that were
    // rightly refused.
    ASSERT_EQ(t.has_value(), c.ok) << c.text;
    if (!t) continue;
    EXPECT_EQ(t->reading, c.reading) << c.text;
    EXPECT_EQ(t->offset_minutes, c.offset) << c.text;
    EXPECT_EQ(t->date_only, c.date_only) << c.text;
  }
}

}  // namespace
}  // namespace velt::exporter
