// Wall clock from steady_clock, processor time from std::clock (the whole
// process, every thread).
#include "measure/measure.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace velt::measure {
namespace {

// Sorts its own copy. An even count gives the upper of the two middle values, not their mean: 1,
// 2, 3, 4 gives 3.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

Sample Measure(size_t images, const std::function<void()>& work) {
  const std::clock_t c0 = std::clock();
  const auto t0 = std::chrono::steady_clock::now();
  work();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double cpu = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
  const double n = static_cast<double>(std::max<size_t>(images, 1));
  // Processor time adds up over threads and can exceed the wall time: 200 images in 4 s using 8 s
  // of processor time give a rate of 50 and 40 ms each.
  return {n / wall, 1000.0 * cpu / n};
}

Sample MeasureFor(double seconds, size_t first_n, const std::function<void(size_t n)>& work) {
  size_t n = std::max<size_t>(first_n, 1);
  Sample sample;
  double spent = 0;
  for (int run = 0; run < 5; ++run) {
    sample = Measure(n, [&] { work(n); });
    // The rate is n / wall, so this division gives back the wall time.
    const double took = static_cast<double>(n) / sample.rate;
    spent += took;
    if (took >= 0.5 * seconds || spent >= seconds) break;
    // Aims a tenth past the target. For 2 s, 10 images in 0.1 s grow by the cap to 80; if those
    // take 0.8 s, the factor 2.75 gives about 220.
    const double grow = std::min(8.0, 1.1 * seconds / std::max(took, 1e-6));
    n = std::max(n + 1, static_cast<size_t>(static_cast<double>(n) * grow));
  }
  return sample;
}

std::vector<std::vector<Sample>> Alternate(int reps,
                                           const std::vector<std::function<Sample()>>& runs) {
  std::vector<std::vector<Sample>> out(runs.size());
  for (int r = 0; r < reps; ++r) {
    for (size_t i = 0; i < runs.size(); ++i) {
      // Three runs go 0, 1, 2 and then 2, 1, 0; indexing out by k keeps each one's samples in its
      // own list.
      const size_t k = r % 2 == 0 ? i : runs.size() - 1 - i;
      out[k].push_back(runs[k]());
    }
  }
  return out;
}

Sample Median(const std::vector<Sample>& samples) {
  std::vector<double> rates, cpu;
  for (const Sample& s : samples) {
    rates.push_back(s.rate);
    cpu.push_back(s.cpu_ms);
  }
  return {Median(rates), Median(cpu)};
}

Ratio RateRatio(const std::vector<Sample>& a, const std::vector<Sample>& b) {
  std::vector<double> r;
  // Dividing within a round cancels a slowdown that hits both: 100 / 50 and 60 / 30 are both 2.
  // Samples without a partner are left out.
  for (size_t k = 0; k < std::min(a.size(), b.size()); ++k) r.push_back(a[k].rate / b[k].rate);
  if (r.empty()) return {};
  return {Median(r), *std::min_element(r.begin(), r.end()), *std::max_element(r.begin(), r.end()),
          r};
}

}  // namespace velt::measure
