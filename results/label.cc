// The label rule.
#include "results/label.h"

namespace velt::results {

const std::string& LabelFor(const std::vector<float>& p, float threshold,
                            const std::vector<std::string>& classes) {
  if (threshold > 1.0f - p[0]) return classes[0];
  size_t best = 1;
  for (size_t j = 2; j < p.size(); ++j) {
    if (p[j] > p[best]) best = j;
  }
  return classes[best];
}

}  // namespace velt::results
