/*
 * Checks the arithmetic that turns a processor count and the requested settings into readers,
 * batch size and engine threads. Both tests walk a table of cases with plain values, so no model
 * or device is needed. The second one fills fresh settings for each case, lets Settle change them
 * in place and compares the outcome, including extreme reader counts that would overflow a plain
 * subtraction.
 */
#include "classify/settings.h"

#include <gtest/gtest.h>

#include <limits>

namespace velt::classify {
namespace {

TEST(RunTest, DefaultReadersIsAQuarterOfTheProcessors) {
  // The division truncates, so 15 gives 3, and below 4 the quotient of 0 is lifted to 1.
  struct {
    int64_t processors, want;
  } cases[] = {{1, 1}, {3, 1}, {4, 1}, {7, 1}, {8, 2}, {15, 3}, {64, 16}};
  for (const auto& c : cases) EXPECT_EQ(DefaultReaders(c.processors), c.want) << c.processors;
}

TEST(RunTest, SettleAdjustsForTheGpuThenSharesTheCores) {
  // The rows are positional: inputs first, then the wanted values. With 8 processors and -4
  // readers, 7 - (-4) wants 11 threads.
  struct {
    const char* label;
    int64_t processors;
    int64_t readers, batch, sessions, threads;
    bool gpu;
    int64_t want_readers, want_batch, want_threads;
  } cases[] = {
      {"P=8 defaults", 8, 2, 1, 1, 0, false, 2, 1, 5},
      {"P=4 defaults", 4, 1, 1, 1, 0, false, 1, 1, 2},
      {"P=8 -s 2", 8, 2, 1, 2, 0, false, 2, 1, 2},
      {"P=8 -j 0 counts no reader", 8, 0, 1, 1, 0, false, 0, 1, 7},
      {"P=8 -gpu", 8, 2, 1, 1, 0, true, 7, 8, 1},
      {"P=4 -gpu", 4, 1, 1, 1, 0, true, 3, 8, 1},
      {"P=8 -gpu -b 1", 8, 2, 1, 1, 0, true, 7, 8, 1},
      {"P=8 -gpu -b 4", 8, 2, 4, 1, 0, true, 7, 4, 1},
      {"P=8 -gpu -b 0", 8, 2, 0, 1, 0, true, 7, 0, 1},
      {"P=8 -gpu -j 12", 8, 12, 1, 1, 0, true, 12, 8, 1},
      {"P=8 -b 1 without gpu", 8, 2, 1, 1, 0, false, 2, 1, 5},
      {"P=16 -j 3 -s 0", 16, 3, 1, 0, 0, false, 3, 1, 12},
      {"P=16 -j 3 -s -2", 16, 3, 1, -2, 0, false, 3, 1, 12},
      {"P=16 -j 3 -s 5: 12/5 truncates", 16, 3, 1, 5, 0, false, 3, 1, 2},
      {"P=2 -j 8: never below 1", 2, 8, 1, 1, 0, false, 8, 1, 1},
      {"P=8 -j -4", 8, -4, 1, 1, 0, false, -4, 1, 11},
      {"P=8 -t 3 stays", 8, 2, 1, 1, 3, false, 2, 1, 3},
      {"P=8 -t -1 stays", 8, 2, 1, 1, -1, false, 2, 1, -1},
      {"P=8 -j at the int64 minimum", 8, std::numeric_limits<int64_t>::min(), 1, 1, 0, false,
       std::numeric_limits<int64_t>::min(), 1, std::numeric_limits<int64_t>::max()},
      {"P=8 -j at the int64 maximum", 8, std::numeric_limits<int64_t>::max(), 1, 1, 0, false,
       std::numeric_limits<int64_t>::max(), 1, 1},
  };
  for (const auto& c : cases) {
    PipelineSettings settings;
    settings.readers = c.readers;
    settings.batch = c.batch;
    engine::Config config;
    // Only the engine's sessions are set here; the pipeline's stay at their default of 1, so the
    // rows with 2, 0, -2 or 5 sessions show that Settle copies the number over unchanged.
    config.sessions = c.sessions;
    config.threads = c.threads;
    config.gpu = c.gpu;
    Settle(c.processors, settings, config);
    EXPECT_EQ(settings.readers, c.want_readers) << c.label;
    EXPECT_EQ(settings.batch, c.want_batch) << c.label;
    EXPECT_EQ(config.threads, c.want_threads) << c.label;
    EXPECT_EQ(settings.sessions, c.sessions) << c.label;
    EXPECT_EQ(config.sessions, c.sessions) << c.label;
  }
}

}  // namespace
}  // namespace velt::classify
