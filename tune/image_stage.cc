// Timed reader runs, each sized from the rates measured before it.
#include "tune/image_stage.h"

#include <algorithm>

#include "measure/cards.h"
#include "measure/measure.h"
#include "tune/velt_calls.h"

namespace velt::tune {

// Doubles from 1 while below cores - 1, then adds cores - 1 and cores, in strictly rising order: 8
// cores give 1, 2, 4, 7, 8. With one core the count 0 is skipped, leaving just 1.
std::vector<int64_t> ReaderCounts(int cores) {
  std::vector<int64_t> out;
  for (int64_t j = 1; j < cores - 1; j *= 2) out.push_back(j);
  for (int64_t j : {int64_t{cores} - 1, int64_t{cores}}) {
    if (j >= 1 && (out.empty() || out.back() < j)) out.push_back(j);
  }
  return out;
}

Result<RateCurve> MeasureImageStage(const std::vector<std::string>& files, int cores,
                                    double seconds, const model::ModelInput* input) {
  const std::vector<int64_t> counts = ReaderCounts(cores);
  // One pass over the files first: the file cache, and a first rate.
  Result<> r;
  const double first =
      measure::Measure(files.size(), [&] { r = ReadAll(files, cores, input); }).rate;
  if (!r) return std::unexpected(r.error());
  const double each = seconds / static_cast<double>(counts.size());
  RateCurve curve;
  double per_reader = first / cores;
  for (int64_t j : counts) {
    // Half the files expected to fill the time at the last known rate per reader, but at least
    // three a reader. At 50 files a second per reader, 4 readers and 2 seconds, that is 50 x 4 x 2
    // / 2 = 200 files.
    const size_t guess = static_cast<size_t>(
        std::max(3.0 * static_cast<double>(j), per_reader * static_cast<double>(j) * each / 2));
    const double rate = measure::MeasureFor(each, guess, [&](size_t n) {
                          r = ReadAll(measure::Cycle(files, n), j, input);
                        }).rate;
    if (!r) return std::unexpected(r.error());
    curve.Add(j, rate);
    per_reader = rate / static_cast<double>(j);
  }
  return curve;
}

}  // namespace velt::tune
