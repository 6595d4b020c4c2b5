// Rates per file of a mixed card.
#include "tune/card_mix.h"

#include <algorithm>
#include <cmath>

namespace velt::tune {

RateCurve MixedReaderRates(const RateCurve& pictures, const RateCurve& clips, const CardMix& mix,
                           const std::vector<int64_t>& counts) {
  RateCurve out;
  const double share = std::clamp(mix.clip_share, 0.0, 1.0);
  for (int64_t j : counts) {
    const double p = pictures.At(j), c = clips.At(j);
    if ((share < 1 && p <= 0) || (share > 0 && c <= 0)) {
      out.Add(j, 0);
      continue;
    }
    const double seconds = (share < 1 ? (1 - share) / p : 0) + (share > 0 ? share / c : 0);
    out.Add(j, 1 / seconds);
  }
  return out;
}

ModelRates PerFile(const ModelRates& model, const CardMix& mix) {
  const double share = std::clamp(mix.clip_share, 0.0, 1.0);
  const double frames = 1 - share + share * std::max(mix.frames_per_clip, 0.0);
  ModelRates out;
  for (const auto& [key, curve] : model.curves) {
    out.curves[key] = curve.Scaled(frames > 0 ? 1 / frames : 0);
  }
  return out;
}

std::vector<std::string> MixedFiles(const std::vector<std::string>& pictures,
                                    const std::vector<std::string>& clips, double clip_share,
                                    size_t length) {
  const double share = clips.empty() ? 0 : std::clamp(clip_share, 0.0, 1.0);
  const size_t n = std::max<size_t>(length, share > 0 && share < 1 ? 2 : 1);
  // k clips among n files, at least one when the card has any, and at
  // least one picture unless the card has only clips.
  size_t k = static_cast<size_t>(std::llround(share * static_cast<double>(n)));
  if (share > 0) k = std::max<size_t>(k, 1);
  if (share < 1) k = std::min(k, n - 1);
  std::vector<std::string> out;
  out.reserve(n);
  size_t next_picture = 0, next_clip = 0;
  for (size_t i = 0; i < n; ++i) {
    // File i is a clip where the count of clips due, (i + 1) k / n, goes up.
    if ((i + 1) * k / n > i * k / n) {
      out.push_back(clips[next_clip++ % clips.size()]);
    } else {
      out.push_back(pictures[next_picture++ % pictures.size()]);
    }
  }
  return out;
}

}  // namespace velt::tune
