// Elapsed time on the steady clock, and rates over it. A Stopwatch is read
// from any thread; the functions are pure.
#pragma once

#include <chrono>
#include <cstdint>

namespace velt::base {

// The time since it was made, as the steady clock counts it (which no
// change of the system's date moves).
class Stopwatch {
 public:
  Stopwatch() : start_(std::chrono::steady_clock::now()) {}
  std::chrono::nanoseconds Elapsed() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                start_);
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

// n per second over elapsed; 0 when no time has passed.
double PerSecond(int64_t n, std::chrono::nanoseconds elapsed);

// The time the rest of total takes at the rate of n in elapsed.
// REQUIRES: n >= 1.
std::chrono::nanoseconds TimeLeft(int64_t n, int64_t total, std::chrono::nanoseconds elapsed);

}  // namespace velt::base
