/*
 * Checks that ParallelFor calls its work once per index within the thread limit, and that a
 * ThreadGroup waits for its threads and can be reused. Threads write to captured locals, which
 * must outlive the join.
 */
#include "base/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "base/thread_group.h"

namespace velt::base {
namespace {

TEST(ParallelForTest, EachIndexOnceOnAtMostTheThreadsAsked) {
  struct {
    size_t count;
    int threads;
    // max(1, min(threads, count)): 8 threads for 3 indexes give 3, and -2 threads give 1.
    size_t most_threads;
  } cases[] = {{0, 4, 1}, {1, 4, 1}, {3, 8, 3}, {500, 4, 4}, {20, 0, 1}, {20, -2, 1}};
  for (const auto& c : cases) {
    std::vector<std::atomic<int>> calls(c.count);
    std::mutex mu;
    std::set<std::thread::id> ids;  // Guarded by mu.
    ParallelFor(c.count, c.threads, [&](size_t i) {
      ++calls[i];
      std::lock_guard lock(mu);
      ids.insert(std::this_thread::get_id());
    });
    for (size_t i = 0; i < c.count; ++i) EXPECT_EQ(calls[i], 1) << c.count << " index " << i;
    // Only an upper bound: one thread may take several indexes before another gets its first.
    EXPECT_LE(ids.size(), c.most_threads) << c.count << " on " << c.threads;
    if (c.most_threads == 1 && c.count > 0) {
      EXPECT_TRUE(ids.contains(std::this_thread::get_id())) << "the caller does the work alone";
    }
  }
}

TEST(ThreadGroupTest, JoinWaitsForEveryThreadAndTheGroupStartsAgain) {
  std::atomic<int> ended{0};
  ThreadGroup group;
  for (int k = 0; k < 3; ++k) {
    group.Start([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++ended;
    });
  }
  group.Join();
  EXPECT_EQ(ended, 3);
  {
    ThreadGroup second;
    second.Start([&] { ++ended; });
  }  // the destructor joins
  // Join emptied the group, so the next one waits for this thread alone.
  group.Start([&] { ++ended; });
  group.Join();
  EXPECT_EQ(ended, 5);
}

}  // namespace
}  // namespace velt::base
