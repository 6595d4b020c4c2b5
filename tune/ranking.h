// The model of the pipeline that ranks the settings before any is run
// through it: a run goes as fast as its slower side, the readers' decoding
// or the sessions' model calls. Pure functions; thread-safe.
#pragma once

#include <vector>

#include "tune/model_stage.h"
#include "tune/rate_curve.h"
#include "tune/settings_space.h"

namespace velt::tune {

struct Prediction {
  Settings settings;
  double rate = 0;  // images per second
};

// Every setting of SearchSpace(cores) whose threads and batch the model
// rates hold, with the rate min(decode.At(j), model.At(s, t, b)); fastest
// first, and among equal rates the fewer processors, then the smaller batch.
std::vector<Prediction> Rank(const RateCurve& decode, const ModelRates& model, int cores);

}  // namespace velt::tune
