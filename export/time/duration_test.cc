/*
 * Pins down which texts the duration functions accept, what they are worth in seconds and how a
 * bad flag value is reported. Accepted texts are also sent through DurationText and parsed again,
 * which ties the reader and the writer together. Refused texts cover order, repeats, spacing,
 * signs and size.
 */
#include "export/time/duration.h"

#include <gtest/gtest.h>

namespace velt::exporter {
namespace {

using std::chrono::seconds;

TEST(DurationTest, ReadsUnitsAndClockParts) {
  const std::pair<const char*, int64_t> cases[] = {
      {"120s", 120},
      {"30m", 1800},
      {"24h", 86400},
      {"1d2h", 93600},
      {"1d 2h 30m 5s", 95405},
      {"00:59:30", 3570},
      {"1d 02:30:00", 95400},
      {"1d02:30", 95400},
      {"0s", 0},
      {"36500d", int64_t{36500} * 86400},
  };
  for (auto [text, want] : cases) {
    std::optional<seconds> d = ParseDuration(text);
    ASSERT_TRUE(d) << text;
    EXPECT_EQ(d->count(), want) << text;
    // Compares values and not text, since the written form may differ: "24h" comes back as "1d".
    EXPECT_EQ(ParseDuration(DurationText(*d)), d) << text;
  }
}

TEST(DurationTest, RefusesWhatIsNotOne) {
  for (const char* text :
       {"", "2", "h", "1h1d", "1h1h", "1:5:0", "01:60:00", "-1h", "1h ", " 1h", "1h  2m",
        "2h 01:00:00", "1m 00:30", "1.5h", "40000d", "00:00:00:00", "1w"}) {
    EXPECT_FALSE(ParseDuration(text)) << text;
  }
}

TEST(DurationTest, SignedFormNeedsItsSign) {
  EXPECT_EQ(ParseSignedDuration("+1d 02:30:00"), seconds(95400));
  EXPECT_EQ(ParseSignedDuration("-00:59:30"), seconds(-3570));
  EXPECT_EQ(ParseSignedDuration("+3h"), seconds(10800));
  EXPECT_FALSE(ParseSignedDuration("3h"));
  EXPECT_FALSE(ParseSignedDuration("+-3h"));
  // 3570 seconds is 59 minutes and 30 seconds; the sign stands once in front of the whole.
  EXPECT_EQ(DurationText(seconds(-3570)), "-59m30s");
}

TEST(DurationTest, FlagErrorNamesTheFlag) {
  Result<seconds> r = ParseDurationFlag("visit-gap", "2 min");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "-visit-gap \"2 min\": not a duration (as 120s, 30m, 24h, 1d2h or 00:02:00)");
}

}  // namespace
}  // namespace velt::exporter
