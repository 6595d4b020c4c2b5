#include "tune/ranking.h"

#include <gtest/gtest.h>

namespace velt::tune {
namespace {

// Readers that each decode `per_reader` images a second, without limit.
RateCurve Decode(double per_reader, int cores) {
  RateCurve c;
  for (int64_t j = 1; j <= cores; ++j) c.Add(j, per_reader * static_cast<double>(j));
  return c;
}

// Sessions of t threads that each run `per_session(t)` images a second,
// for batch 1 only.
ModelRates Model(int cores, double one_thread, double speedup_per_thread) {
  ModelRates m;
  for (int64_t t = 1; t < cores; ++t) {
    const double per_session = one_thread * (1 + speedup_per_thread * static_cast<double>(t - 1));
    for (int64_t s = 1; s * t < cores; ++s) {
      m.curves[{t, 1}].Add(s, per_session * static_cast<double>(s));
    }
  }
  return m;
}

TEST(RankingTest, TheSlowerSideSetsTheRate) {
  // A light model: decoding bounds every setting, so the most readers win,
  // with one session of one thread.
  std::vector<Prediction> light = Rank(Decode(20, 15), Model(15, 1000, 0.5), 15);
  ASSERT_FALSE(light.empty());
  EXPECT_EQ(light[0].settings, (Settings{14, 1, 1, 1}));
  EXPECT_DOUBLE_EQ(light[0].rate, 280);

  // A heavy model whose threads help little: many one-thread sessions,
  // as many as the readers can feed. 10 sessions of 30 img/s and 5
  // readers of 100 img/s: 300; 11 sessions leave 4 readers, 330 against
  // 400; 12 leave 3: 300.
  std::vector<Prediction> heavy = Rank(Decode(100, 15), Model(15, 30, 0.3), 15);
  ASSERT_FALSE(heavy.empty());
  EXPECT_EQ(heavy[0].settings, (Settings{4, 1, 11, 1}));
  EXPECT_DOUBLE_EQ(heavy[0].rate, 330);
  for (size_t k = 1; k < heavy.size(); ++k) EXPECT_GE(heavy[k - 1].rate, heavy[k].rate);
}

TEST(RankingTest, OnlyMeasuredThreadsAndBatchesAreRanked) {
  ModelRates m;
  m.curves[{2, 4}].Add(1, 50);
  m.curves[{2, 4}].Add(3, 120);
  std::vector<Prediction> ranked = Rank(Decode(40, 8), m, 8);
  // Sessions of 2 threads: 1, 2 or 3 of them; batch 4 only.
  ASSERT_EQ(ranked.size(), 3u);
  // Two sessions, read off the line between 1 and 3: 85, against four
  // readers' 160.
  EXPECT_EQ(ranked[0].settings, (Settings{4, 2, 2, 4}));
  EXPECT_DOUBLE_EQ(ranked[0].rate, 85);
  // Three sessions leave two readers: 80 against 120.
  EXPECT_EQ(ranked[1].settings, (Settings{2, 2, 3, 4}));
  EXPECT_DOUBLE_EQ(ranked[1].rate, 80);
  EXPECT_EQ(ranked[2].settings, (Settings{6, 2, 1, 4}));
  EXPECT_DOUBLE_EQ(ranked[2].rate, 50);
}

}  // namespace
}  // namespace velt::tune
