#include "export/time/visits.h"

#include <gtest/gtest.h>

#include "results/time_format.h"

namespace velt::exporter {
namespace {

using namespace std::chrono;

const std::vector<std::string> kClasses = {"empty", "deer", "fox", "boar"};

sys_seconds At(int y, int m, int d, int hh, int mm, int ss = 0) {
  return sys_days(year(y) / m / d) + hours(hh) + minutes(mm) + seconds(ss);
}

// A classified picture of camera "c" at t seconds after 2026-05-01 12:00
// with probabilities for empty, deer, fox, boar; its label the most
// probable of them.
VisitPicture Pic(int64_t t, std::vector<float> p, std::string camera = "c") {
  size_t top = 0;
  for (size_t i = 1; i < p.size(); ++i) {
    if (p[i] > p[top]) top = i;
  }
  return VisitPicture{std::move(camera), "f" + std::to_string(t),
                      At(2026, 5, 1, 12, 0) + seconds(t), kClasses[top], std::move(p)};
}

struct VoteCase {
  const char* name;
  std::vector<VisitPicture> pictures;
  std::string label;
  double score;
  std::vector<std::string> also;
  size_t best;
};

TEST(VisitsTest, VoteTable) {
  const VoteCase cases[] = {
      {"all empty",
       {Pic(0, {0.9f, 0.05f, 0.03f, 0.02f}), Pic(5, {0.7f, 0.1f, 0.1f, 0.1f})},
       "empty",
       0.8,
       {},
       0},
      {"the sum wins over the single best picture",
       {Pic(0, {0.1f, 0.7f, 0.2f, 0}), Pic(1, {0.1f, 0.7f, 0.2f, 0}), Pic(2, {0.05f, 0, 0.95f, 0})},
       "deer",
       1.4 / 3,
       {},
       0},
      {"empty pictures do not vote",
       {Pic(0, {0.8f, 0.0f, 0.2f, 0}), Pic(1, {0.8f, 0.0f, 0.2f, 0}),
        Pic(2, {0.3f, 0.6f, 0.1f, 0})},
       "deer",
       0.6,
       {},
       2},
      {"another class on two pictures is kept",
       {Pic(0, {0, 0.5f, 0.5f, 0}), Pic(1, {0, 0.25f, 0.25f, 0.5f}),
        Pic(2, {0, 0.25f, 0.25f, 0.5f}), Pic(3, {0, 0.75f, 0.25f, 0})},
       // deer 1.75, fox 1.25, boar 1.0 (on two pictures)
       "deer",
       1.75 / 4,
       {"boar"},
       3},
      {"equal sums, the higher peak",
       {Pic(0, {0, 0.5f, 0.25f, 0.25f}), Pic(1, {0, 0.25f, 0.5f, 0.25f}),
        Pic(2, {0, 0.25f, 0.75f, 0}), Pic(3, {0, 0.5f, 0, 0.5f})},
       // deer 1.5, fox 1.5 (peak 0.75), boar 1.0
       "fox",
       1.5 / 4,
       {"deer"},
       2},
      {"equal sums and peaks: the lower class",
       {Pic(0, {0, 0.5f, 0, 0.5f}), Pic(1, {0, 0.5f, 0, 0.5f})},
       "deer",
       0.5,
       {},
       0},
      {"two species in one visit",
       {Pic(0, {0, 0.9f, 0.1f, 0}), Pic(1, {0, 0.8f, 0.2f, 0}), Pic(2, {0, 0.9f, 0.1f, 0}),
        Pic(3, {0, 0.3f, 0.7f, 0}), Pic(4, {0, 0.2f, 0.8f, 0})},
       "deer",
       3.1 / 5,
       {"fox"},
       0},
      {"one outlier among many is not kept",
       {Pic(0, {0, 0.9f, 0.1f, 0}), Pic(1, {0, 0.9f, 0.1f, 0}), Pic(2, {0, 0.9f, 0.1f, 0}),
        Pic(3, {0, 0.9f, 0.1f, 0}), Pic(4, {0, 0.1f, 0.1f, 0.8f})},
       "deer",
       3.7 / 5,
       {},
       0},
  };
  for (const VoteCase& c : cases) {
    std::vector<const VisitPicture*> voters;
    for (const VisitPicture& p : c.pictures) voters.push_back(&p);
    const VisitVote v = VoteVisit(voters, kClasses);
    EXPECT_EQ(kClasses[v.label.class_index], c.label) << c.name;
    EXPECT_NEAR(v.label.score, c.score, 1e-6) << c.name;
    std::vector<std::string> also;
    for (const VisitObservation& o : v.also) also.push_back(kClasses[o.class_index]);
    EXPECT_EQ(also, c.also) << c.name;
    EXPECT_EQ(v.best, c.best) << c.name;
  }
}

TEST(VisitsTest, ADetectorsAnimalsVoteAsAnimal) {
  // A detector's table: classes empty, person, vehicle; its animals are
  // labelled "animal" with p_animal = 1 - p_empty.
  const std::vector<std::string> classes = {"empty", "person", "vehicle"};
  auto pic = [](std::string label, std::vector<float> p) {
    return VisitPicture{"c", "f", At(2026, 5, 1, 12, 0), std::move(label), std::move(p)};
  };
  const VisitPicture pictures[] = {pic("animal", {0.1f, 0, 0}), pic("animal", {0.3f, 0.1f, 0}),
                                   pic("person", {0.9f, 0.8f, 0}), pic("person", {0.9f, 0.6f, 0})};
  const std::vector<const VisitPicture*> voters = {&pictures[0], &pictures[1], &pictures[2],
                                                   &pictures[3]};
  const VisitVote v = VoteVisit(voters, classes);
  // animal: 0.9 + 0.7 + 0.1 + 0.1 = 1.8 over four; person: 1.5.
  EXPECT_EQ(v.label.label, "animal");
  EXPECT_EQ(v.label.class_index, classes.size());
  EXPECT_NEAR(v.label.score, 1.8 / 4, 1e-6);
  EXPECT_EQ(v.label.pictures, 2);
  ASSERT_EQ(v.also.size(), 1u);
  EXPECT_EQ(v.also[0].label, "person");
  EXPECT_EQ(v.best, 0u);
}

TEST(VisitsTest, GroupsByCameraAndGap) {
  std::vector<VisitPicture> pictures = {
      Pic(0, {0, 1, 0, 0}),       Pic(120, {0, 1, 0, 0}),  // exactly the gap: joins
      Pic(241, {0, 0, 1, 0}),                              // 121 s: a new visit
      Pic(60, {0, 1, 0, 0}, "d"),                          // another camera
      Pic(100, {1, 0, 0, 0}),                              // out of order: sorted in
  };
  pictures.push_back({"c", "untimed", std::nullopt, "deer", std::vector<float>{0, 1, 0, 0}});
  pictures.push_back({"c", "unreadable", At(2026, 5, 1, 12, 1), "", std::nullopt});
  const std::vector<Visit> visits = GroupVisits(pictures, kClasses, seconds(120));
  ASSERT_EQ(visits.size(), 3u);
  EXPECT_EQ(visits[0].id, "c_visit1");
  EXPECT_EQ(visits[0].pictures, (std::vector<size_t>{0, 4, 1}));
  EXPECT_EQ(visits[1].id, "c_visit2");
  EXPECT_EQ(visits[1].pictures, (std::vector<size_t>{2}));
  EXPECT_EQ(kClasses[visits[1].vote.label.class_index], "fox");
  EXPECT_EQ(visits[2].id, "d_visit1");
  EXPECT_EQ(results::FormatTime(visits[0].start), "2026-05-01 12:00:00");
  EXPECT_EQ(results::FormatTime(visits[0].end), "2026-05-01 12:02:00");
  const std::vector<std::optional<size_t>> of = VisitOfPicture(visits, pictures.size());
  EXPECT_EQ(of[4], 0u);
  EXPECT_FALSE(of[5]);
  EXPECT_FALSE(of[6]);
}

TEST(VisitsTest, CorrectedTimesAcrossMidnightAndTheDaylightStep) {
  // A fox at 23:59:30 and 00:00:40 (one visit across midnight); pictures
  // that a Berlin clock took at 01:59 and 03:00 on 2026-03-29 are a minute
  // apart once brought to +01:00 (01:59 and 02:00): one visit.
  auto at = [](sys_seconds t) {
    return VisitPicture{"c", results::FormatTime(t), t, "fox", std::vector<float>{0, 0, 1, 0}};
  };
  const std::vector<VisitPicture> pictures = {
      at(At(2026, 5, 1, 23, 59, 30)),
      at(At(2026, 5, 2, 0, 0, 40)),
      at(At(2026, 3, 29, 1, 59)),
      at(At(2026, 3, 29, 2, 0)),
  };
  const std::vector<Visit> visits = GroupVisits(pictures, kClasses, seconds(120));
  ASSERT_EQ(visits.size(), 2u);
  EXPECT_EQ(visits[0].pictures, (std::vector<size_t>{2, 3}));
  EXPECT_EQ(visits[1].pictures, (std::vector<size_t>{0, 1}));
}

}  // namespace
}  // namespace velt::exporter
