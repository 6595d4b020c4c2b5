/*
 * These tests run clock file text through ParseClockFile and feed the resulting rows to
 * CorrectedReading, comparing formatted times or whole error messages. They share one constant
 * list of pictures, which stands for the run's tables, so changing a picture there changes what
 * several tests expect. The template is tested separately, from the same pictures and as exact
 * text. Together they fix the order of swap, zone and shift, and the position that each tested
 * error reports.
 */
#include "export/time/clock_file.h"

#include <gtest/gtest.h>

#include "results/time_format.h"

namespace velt::exporter {
namespace {

using namespace std::chrono;

sys_seconds At(int y, int m, int d, int hh, int mm, int ss = 0) {
  return sys_days(year(y) / m / d) + hours(hh) + minutes(mm) + seconds(ss);
}

// The list mixes both separators, a picture without a time and the card's own folder ".". In
// 100RECNX, day 1 can be swapped with its month and day 30 cannot, and the two readings are
// exactly 90 days apart for the drift case.
const std::vector<ClockPicture> kPictures = {
    {"100RECNX", "100RECNX/IMG_0001.JPG", At(2026, 5, 1, 6, 0)},
    {"100RECNX", "100RECNX/IMG_0002.JPG", At(2026, 7, 30, 6, 0)},
    {"101RECNX", "101RECNX\\IMG_0001.JPG", At(2026, 3, 4, 12, 0)},
    {"101RECNX", "101RECNX\\IMG_0002.JPG", std::nullopt},
    {".", "IMG_9.JPG", At(2026, 1, 1, 0, 0)},
};

// The corrected readings of the pictures of one folder under a one-row file.
std::vector<std::string> Corrected(const std::string& header, const std::string& row,
                                   const std::string& folder) {
  Result<ClockFile> f = ParseClockFile("clock.csv", header + "\n" + row + "\n", kPictures);
  EXPECT_TRUE(f) << f.error().message;
  // EXPECT_TRUE does not end the function, so this return keeps rows[0] from being read when
  // parsing failed.
  if (!f) return {};
  std::vector<std::string> out;
  for (const ClockPicture& p : kPictures) {
    // Pictures without a time give no entry, so expected lists can be shorter than the folder's
    // number of pictures.
    if (p.folder != folder || !p.reading) continue;
    Result<sys_seconds> r = CorrectedReading(f->rows[0], *p.reading);
    // A failed correction puts its message in the list, so one expectation can hold a good time
    // beside an error.
    out.push_back(r ? results::FormatTime(*r) : r.error().message);
  }
  return out;
}

TEST(ClockFileTest, EachFormCorrectsAsItSays) {
  using V = std::vector<std::string>;
  // Recorded 2026-05-01 06:00 plus one day and 2:30 hours gives 2026-05-02 08:30.
  EXPECT_EQ(Corrected("folder,offset", "100RECNX,+1d 02:30:00", "100RECNX"),
            (V{"2026-05-02 08:30:00", "2026-07-31 08:30:00"}));
  EXPECT_EQ(Corrected("folder,offset", "100RECNX,-00:59:30", "100RECNX"),
            (V{"2026-05-01 05:00:30", "2026-07-30 05:00:30"}));
  // One reference: true minus recorded, for every picture.
  EXPECT_EQ(Corrected("folder,referenceFile,referenceTime",
                      "100RECNX,100RECNX\\IMG_0002.JPG,2026-07-30 06:10:00", "100RECNX"),
            (V{"2026-05-01 06:10:00", "2026-07-30 06:10:00"}));
  // Two references 90 days apart: the clock lost 9 minutes, 6 s a day.
  EXPECT_EQ(Corrected("folder,referenceFile,referenceTime,referenceFile2,referenceTime2",
                      "100RECNX,100RECNX/IMG_0001.JPG,2026-05-01 06:00:00,"
                      "100RECNX/IMG_0002.JPG,2026-07-30 06:09:00",
                      "100RECNX"),
            (V{"2026-05-01 06:00:00", "2026-07-30 06:09:00"}));
  // A day/month swap: 2026-03-04 was 3 April.
  EXPECT_EQ(Corrected("folder,dayMonthSwap", "101RECNX,true", "101RECNX"),
            (V{"2026-04-03 12:00:00"}));
  // A swap that makes no date names the row.
  EXPECT_EQ(Corrected("folder,dayMonthSwap", "100RECNX,true", "100RECNX"),
            (V{"2026-01-05 06:00:00", "clock.csv:2:1: dayMonthSwap: 2026-07-30 has no month 30"}));
}

// The last case shows that the swap comes first: 12:00 on 3 April is 10:00 UTC in Berlin, so 11:00
// at +01:00. Taken as 4 March, in winter time, it would have stayed 12:00.
TEST(ClockFileTest, ZoneComesBeforeTheShift) {
  // A clock on Berlin time: May is summer time, brought to +01:00, then
  // a minute added; the reference picture is read after the zone.
  EXPECT_EQ(Corrected("folder,timeZone,utcOffset,offset", "100RECNX,Europe/Berlin,+01:00,+1m",
                      "100RECNX"),
            (std::vector<std::string>{"2026-05-01 05:01:00", "2026-07-30 05:01:00"}));
  // After the zone the reference reads 05:00, equal to its true time, so the shift is zero.
  // Measured from the raw 06:00 the shift would be minus one hour, and both results would wrongly
  // be 04:00.
  EXPECT_EQ(Corrected("folder,timeZone,utcOffset,referenceFile,referenceTime",
                      "100RECNX,Europe/Berlin,+01:00,100RECNX/IMG_0001.JPG,2026-05-01 05:00:00",
                      "100RECNX"),
            (std::vector<std::string>{"2026-05-01 05:00:00", "2026-07-30 05:00:00"}));
  // Swap first, then the zone: 2026-03-04 is 3 April, summer time.
  EXPECT_EQ(Corrected("folder,dayMonthSwap,timeZone,utcOffset",
                      "101RECNX,true,Europe/Berlin,+01:00", "101RECNX"),
            (std::vector<std::string>{"2026-04-03 11:00:00"}));
}

TEST(ClockFileTest, CamerasAndDefaults) {
  // The input starts with a byte order mark and has rows with fewer cells than the header; both
  // must be accepted. "whatever" as firstTime shows that the template's informative columns are
  // not parsed. The two cam-7 rows agree on their offset, as they must.
  Result<ClockFile> f =
      ParseClockFile("clock.csv",
                     "\xef\xbb\xbf"
                     "folder,deploymentID,utcOffset,firstTime,pictures,clockNote\n"
                     "100RECNX,cam-7,+02:00,whatever,12,looks unset\n101RECNX,cam-7,+02:00\n.,,\n",
                     kPictures);
  ASSERT_TRUE(f) << f.error().message;
  ASSERT_EQ(f->rows.size(), 3u);
  EXPECT_EQ(f->rows[0].camera, "cam-7");
  EXPECT_EQ(f->rows[1].camera, "cam-7");
  // The row for "." has an empty deploymentID cell, so the camera falls back to the folder's
  // default.
  EXPECT_EQ(f->rows[2].camera, "root");
  // A deploymentID and a utcOffset describe the camera but change no reading.
  EXPECT_FALSE(f->rows[0].corrects);
  EXPECT_EQ(f->rows[0].utc_offset_minutes, 120);
}

TEST(ClockFileTest, ErrorsNameFileLineAndColumn) {
  const std::pair<std::string, std::string> cases[] = {
      {"folder,when\n", "clock.csv:1:2: unknown column \"when\""},
      {"offset\n+1h\n", "clock.csv:1: no column \"folder\""},
      {"folder\nDCIM\n", "clock.csv:2:1: folder \"DCIM\" is not a folder of the tables"},
      {"folder\n100RECNX\n100RECNX\n",
       "clock.csv:3:1: folder \"100RECNX\" has a row already, on line 2"},
      {"folder,offset\n100RECNX,1h\n",
       "clock.csv:2:2: offset \"1h\" is not a signed duration (as +1d 02:30:00, -00:59:30 or +2h)"},
      {"folder,offset,referenceFile,referenceTime\n100RECNX,+1h,100RECNX/IMG_0001.JPG,2026-05-01 06:00\n",
       "clock.csv:2:2: give an offset or reference pictures, not both"},
      {"folder,referenceFile\n100RECNX,100RECNX/IMG_0001.JPG\n",
       "clock.csv:2:2: referenceFile needs referenceTime"},
      {"folder,referenceFile,referenceTime\n100RECNX,101RECNX/IMG_0001.JPG,2026-05-01 06:00\n",
       "clock.csv:2:2: referenceFile \"101RECNX/IMG_0001.JPG\" is not a picture of the folder 100RECNX"},
      {"folder,referenceFile,referenceTime\n101RECNX,101RECNX/IMG_0002.JPG,2026-05-01 06:00\n",
       "clock.csv:2:2: referenceFile \"101RECNX/IMG_0002.JPG\" has no capture time"},
      {"folder,referenceFile,referenceTime\n100RECNX,100RECNX/IMG_0001.JPG,2026-05-01 06:00+02:00\n",
       "clock.csv:2:3: referenceTime \"2026-05-01 06:00+02:00\" is not a date and time without a "
       "zone (YYYY-MM-DD hh:mm:ss)"},
      {"folder,referenceFile,referenceTime,referenceFile2,referenceTime2\n"
       "100RECNX,100RECNX/IMG_0001.JPG,2026-05-01 06:00,100RECNX/IMG_0001.JPG,2026-05-02 06:00\n",
       "clock.csv:2:4: referenceFile2 has the reading of referenceFile: no drift follows"},
      {"folder,timeZone\n100RECNX,Europe/Berlin\n",
       "clock.csv:2:2: timeZone needs the utcOffset its readings are brought to (as +01:00)"},
      {"folder,timeZone,utcOffset\n100RECNX,CEST,+01:00\n",
       "clock.csv:2:2: timeZone \"CEST\" is not a zone of the tz database (as Europe/Berlin)"},
      {"folder,utcOffset\n100RECNX,+2\n",
       "clock.csv:2:2: utcOffset \"+2\" is not +hh:mm, -hh:mm or Z (as +02:00)"},
      {"folder,dayMonthSwap\n100RECNX,yes\n",
       "clock.csv:2:2: dayMonthSwap \"yes\" is not true or false"},
      {"folder,deploymentID,utcOffset\n100RECNX,cam,+02:00\n101RECNX,cam,+01:00\n",
       "clock.csv:3:3: utcOffset +01:00 of deploymentID \"cam\" is not line 2's +02:00"},
  };
  for (const auto& [text, want] : cases) {
    Result<ClockFile> f = ParseClockFile("clock.csv", text, kPictures);
    // ASSERT_FALSE ends the test at a text that parses, because error() may not be read from a
    // successful result. The streamed text shows which case it was.
    ASSERT_FALSE(f) << text;
    EXPECT_EQ(f.error().message, want);
  }
}

TEST(ClockFileTest, TemplateHasARowPerFolder) {
  // "." comes last although it sorts before "100RECNX", which shows that rows follow the pictures'
  // order. 101RECNX has one timed picture of two, so its first and last times are the same while
  // its count is 2.
  EXPECT_EQ(ClockTemplate(kPictures, {"101RECNX"}),
            "\xef\xbb\xbf"
            "folder,deploymentID,firstTime,lastTime,pictures,clockNote,offset,referenceFile,"
            "referenceTime,referenceFile2,referenceTime2,timeZone,utcOffset,dayMonthSwap\n"
            "100RECNX,100RECNX,2026-05-01 06:00:00,2026-07-30 06:00:00,2,,,,,,,,,\n"
            "101RECNX,101RECNX,2026-03-04 12:00:00,2026-03-04 12:00:00,2,looks unset,,,,,,,,\n"
            ".,root,2026-01-01 00:00:00,2026-01-01 00:00:00,1,,,,,,,,,\n");
  // A folder without any time leaves both time cells empty but still counts its picture. ends_with
  // avoids repeating the whole header, which the case above checks.
  EXPECT_TRUE(ClockTemplate({{"a", "a/x.jpg", std::nullopt}}, {})
                  .ends_with("dayMonthSwap\na,a,,,1,no times,,,,,,,,\n"));
}

}  // namespace
}  // namespace velt::exporter
