// Model::Run: one batch through one borrowed session.
#include "engine/engine.h"
#include "engine/engine_internal.h"

namespace velt::engine {

Result<std::vector<std::vector<float>>> Model::Run(std::span<const uint8_t>, int64_t) {
  return Fail("engine: model not loaded");
}

}  // namespace velt::engine
