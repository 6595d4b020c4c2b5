#include "export/time/visit_table.h"

#include <gtest/gtest.h>

namespace velt::exporter {
namespace {

using namespace std::chrono;

TEST(VisitTableTest, OneRowPerVisit) {
  const std::vector<std::string> classes = {"empty", "deer", "fox"};
  const sys_seconds t = sys_days(year(2026) / 5 / 1) + hours(6);
  auto pic = [&](std::string file, int s, std::string label, std::vector<float> p) {
    return VisitPicture{"cam", std::move(file), t + seconds(s), std::move(label), std::move(p)};
  };
  const std::vector<VisitPicture> pictures = {
      pic("A/IMG_0001.JPG", 0, "deer", {0.1f, 0.8f, 0.1f}),
      pic("A\\MOV_0002.MP4", 30, "fox", {0.1f, 0.2f, 0.75f}),
      pic("A/IMG_0003.JPG", 60, "fox", {0.2f, 0.1f, 0.75f}),
      pic("A/.MOV_0004.MP4", 900, "empty", {0.9f, 0.05f, 0.05f}),
  };
  const std::vector<Visit> visits = GroupVisits(pictures, classes, seconds(120));
  ASSERT_EQ(visits.size(), 2u);
  EXPECT_EQ(
      VisitsTableText(visits, pictures, classes, {2, 3, std::nullopt, std::nullopt}),
      "camera,visit,start,end,pictures,clips,label,score,also,picture_labels,best_picture,count\n"
      "cam,cam_visit1,2026-05-01 06:00:00,2026-05-01 06:01:00,3,1,fox,0.5333,,deer:1|fox:2,"
      "A\\MOV_0002.MP4,3\n"
      "cam,cam_visit2,2026-05-01 06:15:00,2026-05-01 06:15:00,1,0,empty,0.9000,,empty:1,"
      "A/.MOV_0004.MP4,\n");
}

}  // namespace
}  // namespace velt::exporter
