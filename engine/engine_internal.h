// Declarations shared by the files of the engine package: a session of the
// pool and the pool itself. Not for use outside engine/.
#pragma once

#include "engine/engine.h"

namespace velt::engine {

struct Model::Sessions {};

}  // namespace velt::engine
