// The clip stage alone: how many video clips a second `j` readers sample
// and make into frames, each clip decoded on velt's share of the
// processors for j readers, at the reader counts of the image stage. Runs
// on the calling task and joins the tasks it starts.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "model/model_io.h"
#include "tune/rate_curve.h"

namespace velt::tune {

struct ClipRates {
  RateCurve clips;             // clips a second, by readers
  double frames_per_clip = 0;  // sampled frames of a clip, on average over the clips
};

// Readers' work on clips (velt -video's reader tasks without the model),
// cycled, for each of ReaderCounts(cores), in about `seconds` in all,
// making the frames `input` describes (the red and green frame without
// it). The error is that of the first clip that cannot be read.
// REQUIRES: clips is not empty.
Result<ClipRates> MeasureClipStage(const std::vector<std::string>& clips, int cores,
                                   double seconds, const model::ModelInput* input = nullptr);

}  // namespace velt::tune
