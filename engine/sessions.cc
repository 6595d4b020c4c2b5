// Load and Close: the runtime, the session options and the pool of sessions.
#include "engine/engine.h"
#include "engine/engine_internal.h"

namespace velt::engine {

Model::Model() = default;
Model::~Model() { Close(); }

void Model::Close() { sessions_.reset(); }

Result<std::unique_ptr<Model>> Load(const Config& config) {
  return Fail("engine: loading " + config.Model + " is not available yet");
}

}  // namespace velt::engine
