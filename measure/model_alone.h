// The model without the pipeline: ready frames run through Model::Run by as
// many tasks as the pipeline has session tasks. Runs on the calling task and
// joins the tasks it starts.
#pragma once

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "engine/engine.h"

namespace velt::measure {

// sessions tasks, each with its own batch buffer of `batch` frames filled
// once from ready (model.FrameBytes() each), call Run until n frames have gone
// through; the last calls may hold fewer frames. A graph whose batch is
// fixed at 1 takes one frame a call whatever batch says. Returns the first
// error.
// REQUIRES: ready is not empty.
Result<> RunAlone(engine::Model& model, const std::vector<std::vector<uint8_t>>& ready,
                  int64_t sessions, int64_t batch, int64_t n);

}  // namespace velt::measure
