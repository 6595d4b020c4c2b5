// Timing for the benchmarks: wall-clock rates and processor time per image,
// and measurements taken in turn so that a busy spell of a shared machine
// falls on all of them alike. Functions without shared state.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace velt::measure {

struct Sample {
  double rate = 0;    // images per second, wall clock
  double cpu_ms = 0;  // processor time of the whole process per image, in ms
};

// Times work, which handles `images` images.
Sample Measure(size_t images, const std::function<void()>& work);

// Times work(n) for a count n of images that makes one run last about
// `seconds`: from first_n, a run that ends in less than half of it is
// repeated with n grown to fit (at most 8 times larger each time, at most
// 5 runs in all, none after the runs so far took `seconds` together), and
// the last run is returned. work(n) must handle n images.
Sample MeasureFor(double seconds, size_t first_n, const std::function<void(size_t n)>& work);

// Runs every measurement reps times, one after another in each round (in
// the list's order in even rounds, in reverse in odd ones, so that no
// measurement always runs first or right after the same one), and returns
// each one's samples in round order.
std::vector<std::vector<Sample>> Alternate(int reps,
                                           const std::vector<std::function<Sample()>>& runs);

// The median rate and the median processor time, each on its own.
Sample Median(const std::vector<Sample>& samples);

// The ratios of the rates of a to b taken in the same round: their median
// and their range, and each round's in round order.
struct Ratio {
  double median = 0, low = 0, high = 0;
  std::vector<double> rounds = {};
};
Ratio RateRatio(const std::vector<Sample>& a, const std::vector<Sample>& b);

}  // namespace velt::measure
