// The pipeline's own tasks (Pipeline::RunTasks, as Pipeline::ClassifyAll runs them)
// with or without the buffer pool, so that the pool's worth shows in one
// comparison. Runs on the calling task and joins every task it starts.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "engine/engine.h"
#include "classify/pipeline.h"

namespace velt::bench {

// One feeder, settings.readers readers and settings.sessions session tasks
// over files, rows not kept, no progress line. pooled: the
// readers take frame buffers from the pool the session tasks give them back
// to, as in ClassifyAll. Otherwise every frame gets a new zero-filled
// buffer, which is freed once its frame is stored. Returns the first session
// error, or the first read or decode error of an image.
Result<> ClassifyVariant(const classify::Pipeline& pipeline, engine::Model& model,
                         const std::vector<std::string>& files, bool pooled);

}  // namespace velt::bench
