// Threads over an index range, with a progress line.
#include "export/common/parallel_work.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "results/time_format.h"

namespace velt::exporter {

std::string ProgressText(std::string_view what, int64_t n, int64_t total, int64_t elapsed_ns) {
  const double seconds = static_cast<double>(elapsed_ns) / 1e9;
  const double rate = seconds > 0 ? static_cast<double>(n) / seconds : 0;
  const double left_ns = static_cast<double>(elapsed_ns) / static_cast<double>(n) *
                         static_cast<double>(total - n);
  const std::string left = results::FormatDuration(results::RoundToSecond(static_cast<int64_t>(left_ns)));
  char buf[200];
  std::snprintf(buf, sizeof buf, "\r%.*s %lld/%lld  %.1f/s  %s left   ", static_cast<int>(what.size()),
                what.data(), static_cast<long long>(n), static_cast<long long>(total), rate, left.c_str());
  return buf;
}

void RunParallel(size_t count, int workers, const std::function<void(size_t)>& work,
                 std::string_view what, std::FILE* progress) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  std::atomic<size_t> next{0};
  std::mutex mu;
  size_t done = 0;               // Guarded by mu.
  Clock::time_point shown{};     // Guarded by mu: when the line was last written.

  auto task = [&] {
    for (size_t i = next++; i < count; i = next++) {
      work(i);
      if (progress == nullptr) continue;
      std::lock_guard<std::mutex> lock(mu);
      ++done;
      const Clock::time_point now = Clock::now();
      if (done < count && now - shown < std::chrono::milliseconds(100)) continue;
      shown = now;
      std::fputs(ProgressText(what, static_cast<int64_t>(done), static_cast<int64_t>(count),
                              std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count())
                     .c_str(),
                 progress);
      std::fflush(progress);
    }
  };
  const size_t threads = std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(std::max(workers, 1)), count));
  {
    // Plain threads joined by hand: the fuzz build's libc++ has no jthread.
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(task);
    task();
    for (std::thread& t : pool) t.join();
  }
  if (progress != nullptr && count > 0) {
    std::fputs("\n", progress);
    std::fflush(progress);
  }
}

}  // namespace velt::exporter
