// The ranking by the slower of the two sides.
#include "tune/ranking.h"

#include <algorithm>

namespace velt::tune {

std::vector<Prediction> Rank(const RateCurve& decode, const ModelRates& model, int cores) {
  std::vector<Prediction> out;
  for (const Settings& s : SearchSpace(cores)) {
    const double m = model.At(s.s, s.t, s.b);
    // A rate of 0 marks threads and batch without a curve, so the setting is left out instead of
    // ranked last.
    if (m <= 0) continue;
    out.push_back({s, std::min(decode.At(s.j), m)});
  }
  std::stable_sort(out.begin(), out.end(), [](const Prediction& a, const Prediction& b) {
    if (a.rate != b.rate) return a.rate > b.rate;
    // Ties are common where decoding is the limit; the processors compared are the sessions'
    // alone, s * t.
    const int64_t ca = a.settings.s * a.settings.t, cb = b.settings.s * b.settings.t;
    if (ca != cb) return ca < cb;
    return a.settings.b < b.settings.b;
  });
  return out;
}

}  // namespace velt::tune
