// The pipeline's stages with a choice of buffer handling. Without the pool,
// each load takes from a pool of its own that is always empty, so Take
// allocates; consume still gives the buffer to the shared pool before the
// model call, and the result store takes it out again and drops it, so the
// shared pool never holds more than the frames between those two points.
#include "bench/unpooled.h"

#include <mutex>

namespace velt::bench {

Result<> ClassifyVariant(const classify::Pipeline& pipeline, engine::Model& model,
                         const std::vector<std::string>& files, bool pooled) {
  std::mutex mu;              // Guards first_failure.
  std::string first_failure;  // Guarded by mu.
  classify::BufferPool pool;

  auto read = [&](int64_t i) {
    if (pooled) return classify::LoadFrame(files[static_cast<size_t>(i)], i, pool);
    classify::BufferPool empty;
    return classify::LoadFrame(files[static_cast<size_t>(i)], i, empty);
  };
  auto store = [&](classify::Frame f) {
    if (!f.result.error.empty()) {
      std::lock_guard lock(mu);
      if (first_failure.empty())
        first_failure = files[static_cast<size_t>(f.index)] + ": " + f.result.error;
      return;
    }
    // consume gave this frame's buffer to the pool before storing it, so
    // the pool holds one to take out; the value Take returns is dropped,
    // which frees it.
    if (!pooled) pool.Take();
  };

  if (Result<> e = pipeline.RunTasks(model, static_cast<int64_t>(files.size()), pool, read, store);
      !e) {
    return e;
  }
  if (!first_failure.empty()) return Fail(first_failure);
  return {};
}

}  // namespace velt::bench
