// Which moments of a clip are sampled: the times k / F from the clip's
// start, within a cap on frames per clip. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <vector>

namespace velt::video {

// The most frames sampled from one clip, the last frame included. A longer
// clip is sampled evenly at a lower rate (about 16 hours at one frame a
// minute); a clip of an unknown length stops being sampled there.
inline constexpr int64_t kMaxFramesPerClip = 1000;

// The default of -video-fps: one frame a second.
inline constexpr double kDefaultSampleRate = 1.0;

struct SamplePlan {
  // Seconds from the clip's start, ascending; the frame taken for each is
  // the first at or after it. The last frame of the clip is taken besides.
  std::vector<double> times;
  // The clip is too long for rate times with the cap: times are spread
  // evenly over it instead, kMaxFramesPerClip - 1 of them.
  bool capped = false;
};

// The times for a clip of duration seconds sampled at rate frames a second
// (rate > 0): 0, 1 / rate, 2 / rate, ... up to duration, or the capped
// plan. A duration of 0 or less is unknown: times up to the cap.
SamplePlan PlanSamples(double duration, double rate);

}  // namespace velt::video
