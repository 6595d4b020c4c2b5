// The label rule.
#include "results/label.h"

namespace velt::results {

// Chooses a label by weighing 1 - p[0] against the threshold, then scanning the other classes; for
// a chain, the detector's label is refined afterwards from its boxes.
const std::string& LabelFor(const std::vector<float>& p, float threshold,
                            const std::vector<std::string>& classes) {
  if (threshold > 1.0f - p[0]) return classes[0];
  size_t best = 1;
  for (size_t j = 2; j < p.size(); ++j) {
    if (p[j] > p[best]) best = j;
  }
  return classes[best];
}

std::string LabelForBoxes(const std::vector<float>& p, float threshold,
                          const std::vector<std::string>& classes) {
  if (!(threshold > 1.0f - p[0])) return "animal";
  // Index 0 means no box class has qualified yet, so if none reaches the threshold the result is
  // classes[0].
  size_t best = 0;
  for (size_t j = 1; j < p.size(); ++j) {
    if (p[j] >= threshold && (best == 0 || p[j] > p[best])) best = j;
  }
  return classes[best];
}

std::string LabelForChain(std::string detector_label, std::span<const model::Detection> boxes,
                          int animal) {
  if (detector_label != "animal") return detector_label;
  for (const model::Detection& d : boxes) {
    if (d.category != animal) continue;
    if (!d.species.empty()) return d.species;
    // Only the first animal box counts; a later one with a species is not consulted.
    break;
  }
  return detector_label;
}

}  // namespace velt::results
