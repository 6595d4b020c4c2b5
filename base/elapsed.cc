// Rates over elapsed time.
#include "base/elapsed.h"

namespace velt::base {

double PerSecond(int64_t n, std::chrono::nanoseconds elapsed) {
  const int64_t ns = elapsed.count();
  if (ns <= 0) return 0;
  // Whole seconds and the rest apart, so a long run keeps its nanoseconds.
  const double seconds = static_cast<double>(ns / 1000000000) + static_cast<double>(ns % 1000000000) / 1e9;
  return static_cast<double>(n) / seconds;
}

std::chrono::nanoseconds TimeLeft(int64_t n, int64_t total, std::chrono::nanoseconds elapsed) {
  const double left = static_cast<double>(elapsed.count()) / static_cast<double>(n) *
                      static_cast<double>(total - n);
  return std::chrono::nanoseconds(static_cast<int64_t>(left));
}

}  // namespace velt::base
