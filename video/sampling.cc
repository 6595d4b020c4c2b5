// PlanSamples. Pure; thread-safe.
#include "video/sampling.h"

#include <cmath>

namespace velt::video {

SamplePlan PlanSamples(double duration, double rate) {
  SamplePlan plan;
  const int64_t room = kMaxFramesPerClip - 1;  // one is the last frame
  if (!(duration > 0)) {
    for (int64_t k = 0; k < room; ++k) plan.times.push_back(static_cast<double>(k) / rate);
    return plan;
  }
  // A hair of slack, so that a duration of exactly k / rate keeps time k / rate.
  const double steps = std::floor(duration * rate * (1 + 1e-12));
  if (steps + 1 <= static_cast<double>(room)) {
    for (int64_t k = 0; k <= static_cast<int64_t>(steps); ++k) {
      plan.times.push_back(static_cast<double>(k) / rate);
    }
    return plan;
  }
  plan.capped = true;
  for (int64_t i = 0; i < room; ++i) {
    plan.times.push_back(duration * static_cast<double>(i) / static_cast<double>(room));
  }
  return plan;
}

}  // namespace velt::video
