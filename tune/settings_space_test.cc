/*
 * These tests check the search space by its properties on several core counts rather than against
 * stored lists, except for two cores, where the whole list is spelled out. WithinCores and Flags,
 * which the first test leans on, have their own tests below.
 */
#include "tune/settings_space.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace velt::tune {
namespace {

TEST(SettingsSpaceTest, EverySettingFitsAndTheReadersTakeTheRest) {
  for (int cores : {1, 2, 3, 4, 9, 15}) {
    const std::vector<Settings> space = SearchSpace(cores);
    ASSERT_FALSE(space.empty()) << cores;
    std::set<std::tuple<int64_t, int64_t, int64_t>> seen;
    for (const Settings& s : space) {
      EXPECT_TRUE(WithinCores(s, cores)) << cores << ": " << s.Flags();
      // On one core the subtraction gives 0, and the floor of 1 keeps the single reader.
      EXPECT_EQ(s.j, std::max<int64_t>(cores - s.s * s.t, 1)) << cores << ": " << s.Flags();
      EXPECT_TRUE(seen.insert({s.t, s.s, s.b}).second) << "twice: " << s.Flags();
    }
    // Every sessions x threads up to the cores less one, with each batch.
    size_t pairs = 0;
    // For each thread count t, the sessions that fit number (cores - 1) / t rounded down. On 4
    // cores that is 3 + 1 + 1 = 5 pairs, so 10 settings with two batches.
    for (int64_t t = 1; t <= std::max(cores - 1, 1); ++t) pairs += std::max(cores - 1, 1) / t;
    EXPECT_EQ(space.size(), pairs * std::size(kBatches)) << cores;
  }
  // On two cores: one reader and one session of one thread, in each batch.
  EXPECT_EQ(SearchSpace(2), (std::vector<Settings>{{1, 1, 1, 1}, {1, 1, 1, 4}}));
}

TEST(SettingsSpaceTest, WithinCores) {
  struct {
    Settings s;
    int cores;
    bool want;
  } cases[] = {
      {{2, 1, 6, 1}, 9, true},  {{3, 1, 6, 1}, 9, true},   {{4, 1, 6, 1}, 9, false},
      {{1, 2, 7, 4}, 15, true}, {{1, 2, 7, 4}, 14, false}, {{1, 1, 1, 1}, 1, true},
      {{2, 1, 1, 1}, 1, false}, {{0, 1, 1, 1}, 4, false},  {{1, 0, 1, 1}, 4, false},
      {{1, 1, 0, 1}, 4, false}, {{1, 1, 1, 0}, 4, false},  {{1, 1, 1, 1}, 2, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WithinCores(c.s, c.cores), c.want) << c.s.Flags() << " on " << c.cores;
  }
}

TEST(SettingsSpaceTest, FlagsReadAsVeltsOptions) {
  EXPECT_EQ((Settings{2, 1, 6, 1}).Flags(), "-j 2 -t 1 -s 6 -b 1");
  EXPECT_EQ((Settings{14, 1, 1, 4}).Cores(), 15);
}

}  // namespace
}  // namespace velt::tune
