#include "export/time/effort.h"

#include <gtest/gtest.h>

#include "results/time_format.h"

namespace velt::exporter {
namespace {

using namespace std::chrono;

sys_seconds At(int m, int d, int hh, int yy = 2026) {
  return sys_days(year(yy) / m / d) + hours(hh);
}

EffortPicture Pic(std::string camera, std::string folder, sys_seconds t) {
  return EffortPicture{std::move(camera), folder, folder + "/" + results::FormatTime(t), t};
}

std::string Days(const CameraEffort& e) {
  std::string s;
  for (bool w : e.working) s += w ? '1' : '0';
  return s;
}

TEST(EffortTest, WorkingDaysGapsAndResets) {
  const std::vector<EffortPicture> pictures = {
      // Camera a: 1-3 May every 12 h, then silent until 7 May: 4-6 May are
      // an interruption with the 24 h gap.
      Pic("a", "100", At(5, 1, 10)),
      Pic("a", "100", At(5, 1, 22)),
      Pic("a", "100", At(5, 2, 10)),
      Pic("a", "100", At(5, 2, 22)),
      Pic("a", "100", At(5, 3, 10)),
      Pic("a", "100", At(5, 7, 9)),
      // ... and its clock reset to 1999 in the same folder: counted, not placed.
      Pic("a", "100", At(1, 1, 0, 1999)),
      Pic("a", "100", At(1, 1, 2, 1999)),
      // Camera b: one picture.
      Pic("b", "200", At(5, 4, 12)),
      EffortPicture{"b", "200", "200/untimed", std::nullopt},
  };
  const std::vector<CameraEffort> e = ComputeEffort(pictures, hours(24));
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].camera, "a");
  EXPECT_EQ(results::FormatDate(sys_seconds(e[0].first_day)), "2026-05-01");
  EXPECT_EQ(results::FormatDate(sys_seconds(e[0].last_day)), "2026-05-07");
  EXPECT_EQ(Days(e[0]), "1110001");
  EXPECT_EQ(e[0].trap_nights, 4);
  EXPECT_EQ(e[0].interruptions, 1);
  EXPECT_EQ(e[0].placed, 6);
  EXPECT_EQ(e[0].before_2000, 2);
  EXPECT_EQ(e[0].clock_resets,
            std::vector<std::string>{
                "100/1999-01-01 00:00:00: 1999-01-01 00:00:00 after 2026-05-07 09:00:00"});
  EXPECT_EQ(Days(e[1]), "1");
  EXPECT_EQ(e[1].trap_nights, 1);
  // A shorter gap cuts the 12-hourly run: every day still has a picture.
  EXPECT_EQ(Days(ComputeEffort(pictures, hours(6))[0]), "1110001");
  EXPECT_EQ(ComputeEffort(pictures, hours(6))[0].interruptions, 5);
  // A run spanning days covers the days between its pictures.
  EXPECT_EQ(Days(ComputeEffort(pictures, days(5))[0]), "1111111");

  EXPECT_EQ(CameraOperationTable(e),
            ",2026-05-01,2026-05-02,2026-05-03,2026-05-04,2026-05-05,2026-05-06,2026-05-07\n"
            "a,1,1,1,0,0,0,1\n"
            "b,NA,NA,NA,1,NA,NA,NA\n");
}

TEST(EffortTest, TwoFoldersOfOneCamera) {
  const std::vector<CameraEffort> apart =
      ComputeEffort({Pic("c", "100", At(5, 1, 0)), Pic("c", "100", At(5, 2, 0)),
                     Pic("c", "101", At(5, 2, 12)), Pic("c", "101", At(5, 3, 0))},
                    hours(24));
  ASSERT_EQ(apart.size(), 1u);
  EXPECT_EQ(Days(apart[0]), "111");
  EXPECT_TRUE(apart[0].overlaps.empty());
  const std::vector<CameraEffort> overlapping =
      ComputeEffort({Pic("c", "100", At(5, 1, 0)), Pic("c", "100", At(5, 3, 0)),
                     Pic("c", "101", At(5, 2, 0)), Pic("c", "101", At(5, 4, 0))},
                    hours(48));
  ASSERT_EQ(overlapping.size(), 1u);
  EXPECT_EQ(overlapping[0].overlaps,
            std::vector<std::string>{
                "100 and 101 overlap from 2026-05-02 00:00:00 to 2026-05-03 00:00:00"});
  // Folders alike in their name are apart in their cameras.
  EXPECT_EQ(
      ComputeEffort({Pic("c", "100", At(5, 1, 0)), Pic("d", "100", At(5, 1, 0))}, hours(24)).size(),
      2u);
}

TEST(EffortTest, NoCameraNoDays) {
  EXPECT_TRUE(ComputeEffort({EffortPicture{"a", "x", "x/1", std::nullopt}}, hours(24)).empty());
  EXPECT_EQ(CameraOperationTable({}), "\n");
}

}  // namespace
}  // namespace velt::exporter
