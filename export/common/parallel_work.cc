// Threads over an index range, with a progress line.
#include "export/common/parallel_work.h"

#include <chrono>
#include <mutex>
#include <optional>

#include "base/elapsed.h"
#include "base/parallel_for.h"
#include "results/time_format.h"

namespace velt::exporter {

// The carriage return starts the text over the line before it, and the three trailing spaces cover
// what a longer line leaves behind, as when "10s left" becomes "9s left". A very long what is cut
// at the buffer's 199 characters.
std::string ProgressText(std::string_view what, int64_t n, int64_t total, int64_t elapsed_ns) {
  const std::chrono::nanoseconds elapsed(elapsed_ns);
  const double rate = base::PerSecond(n, elapsed);
  const std::string left =
      results::FormatDuration(results::RoundToSecond(base::TimeLeft(n, total, elapsed).count()));
  char buf[200];
  std::snprintf(buf, sizeof buf, "\r%.*s %lld/%lld  %.1f/s  %s left   ",
                static_cast<int>(what.size()), what.data(), static_cast<long long>(n),
                static_cast<long long>(total), rate, left.c_str());
  return buf;
}

void RunParallel(size_t count, int workers, const std::function<void(size_t)>& work,
                 std::string_view what, std::FILE* progress) {
  const base::Stopwatch since;
  std::mutex mu;
  size_t done = 0;                                // Guarded by mu.
  std::optional<std::chrono::nanoseconds> shown;  // Guarded by mu: when the line was last written.

  base::ParallelFor(count, workers, [&](size_t i) {
    work(i);
    if (progress == nullptr) return;
    // Held until the line is flushed, so that counting and writing are one step: no two lines mix,
    // and N never goes backwards on screen.
    std::lock_guard<std::mutex> lock(mu);
    ++done;
    const std::chrono::nanoseconds now = since.Elapsed();
    // The first item finds shown unset and the last has done == count, so both get their line
    // however soon they come.
    if (done < count && shown && now - *shown < std::chrono::milliseconds(100)) return;
    shown = now;
    std::fputs(
        ProgressText(what, static_cast<int64_t>(done), static_cast<int64_t>(count), now.count())
            .c_str(),
        progress);
    std::fflush(progress);
  });
  // With a count of 0 no line was begun, so there is none to end.
  if (progress != nullptr && count > 0) {
    std::fputs("\n", progress);
    std::fflush(progress);
  }
}

}  // namespace velt::exporter
