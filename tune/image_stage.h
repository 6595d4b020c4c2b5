// The image stage alone: how many pictures a second `j` readers decode, at
// a few reader counts up to the cores. Runs on the calling task and joins
// the tasks it starts.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "model/model_io.h"
#include "tune/rate_curve.h"

namespace velt::tune {

// The reader counts measured on `cores` processors: 1, 2, 4, 8, ... below
// cores - 1, then cores - 1 and cores.
std::vector<int64_t> ReaderCounts(int cores);

// Readers' work (velt's reader tasks without the model) on files, cycled,
// for each of ReaderCounts(cores), in about `seconds` in all, making the
// frames `input` describes (the red and green frame without it). The error
// is that of the first file that cannot be read or decoded.
Result<RateCurve> MeasureImageStage(const std::vector<std::string>& files, int cores,
                                    double seconds, const model::ModelInput* input = nullptr);

}  // namespace velt::tune
