// Timed clip reader runs, each sized from the rates measured before it.
#include "tune/clip_stage.h"

#include <algorithm>

#include "measure/cards.h"
#include "measure/measure.h"
#include "tune/image_stage.h"
#include "tune/velt_calls.h"

namespace velt::tune {

Result<ClipRates> MeasureClipStage(const std::vector<std::string>& clips, int cores,
                                   double seconds, const model::ModelInput* input) {
  ClipRates out;
  // One pass over the clips first, on every processor: the file cache, the
  // frames a clip gives, and a first rate.
  Result<> r;
  int64_t frames = 0;
  const double first = measure::Measure(clips.size(), [&] {
                         for (const std::string& clip : clips) {
                           Result<int64_t> n = ReadClip(clip, cores, input);
                           if (!n) {
                             r = std::unexpected(n.error());
                             return;
                           }
                           frames += *n;
                         }
                       }).rate;
  if (!r) return std::unexpected(r.error());
  out.frames_per_clip = static_cast<double>(frames) / static_cast<double>(clips.size());
  const std::vector<int64_t> counts = ReaderCounts(cores);
  const double each = seconds / static_cast<double>(counts.size());
  double rate = first;  // clips a second of the last count measured
  for (int64_t j : counts) {
    const size_t guess =
        static_cast<size_t>(std::max(static_cast<double>(j), rate * each / 2));
    rate = measure::MeasureFor(each, guess, [&](size_t n) {
             r = ReadAllClips(measure::Cycle(clips, n), j, input);
           }).rate;
    if (!r) return std::unexpected(r.error());
    out.clips.Add(j, rate);
  }
  return out;
}

}  // namespace velt::tune
