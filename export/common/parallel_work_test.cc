/*
 * Checks the exact text of the progress line and how the parallel loop calls its work and reports
 * it. The loop is run once without a stream, to count calls and threads, and once into temporary
 * files, whose contents show what was printed. Nothing here depends on timing: the rate and time
 * left are compared only where the elapsed time is passed in.
 */
#include "export/common/parallel_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace velt::exporter {
namespace {

TEST(ProgressTextTest, Cases) {
  EXPECT_EQ(ProgressText("copied", 10, 40, 2'000'000'000), "\rcopied 10/40  5.0/s  6s left   ");
  EXPECT_EQ(ProgressText("thumbnails", 40, 40, 8'000'000'000),
            "\rthumbnails 40/40  5.0/s  0s left   ");
  EXPECT_EQ(ProgressText("copied", 1, 3600, 1'000'000'000),
            "\rcopied 1/3600  1.0/s  59m59s left   ");
}

TEST(RunParallelTest, EachIndexOnceOverSeveralThreads) {
  // No items, fewer than the four workers, and far more than them.
  for (size_t count : {0u, 1u, 3u, 1000u}) {
    std::vector<std::atomic<int>> calls(count);
    std::mutex mu;
    std::set<std::thread::id> threads;
    RunParallel(
        count, 4,
        [&](size_t i) {
          calls[i]++;
          std::lock_guard<std::mutex> lock(mu);
          threads.insert(std::this_thread::get_id());
        },
        "done", nullptr);
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(calls[i].load(), 1) << count << " " << i;
    // An upper bound only, as one quick thread may take several indexes.
    EXPECT_LE(threads.size(), std::min<size_t>(count, 4)) << count;
  }
}

TEST(RunParallelTest, TheProgressLineEndsWithTheLastItem) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  RunParallel(
      5, 2, [](size_t) {}, "copied", f);
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  // The last line shows all five, and a line break ends it.
  const size_t last = text.rfind('\r');
  ASSERT_NE(last, std::string::npos) << text;
  // The 13 characters stop just before the rate, which differs from run to run.
  EXPECT_TRUE(text.compare(last, 13, "\rcopied 5/5  ") == 0) << text;
  EXPECT_TRUE(text.ends_with(" left   \n")) << text;

  std::FILE* g = std::tmpfile();
  RunParallel(
      0, 2, [](size_t) {}, "copied", g);
  EXPECT_EQ(std::ftell(g), 0);  // nothing to do, no line
  std::fclose(g);
}

}  // namespace
}  // namespace velt::exporter
