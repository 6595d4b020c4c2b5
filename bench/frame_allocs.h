// A count of the frame buffers the process has allocated: pipe_bench
// replaces operator new and counts every allocation of exactly one frame's
// bytes, so that a table can show how many buffers each variant made.
// Thread-safe.
#pragma once

#include <cstdint>

namespace velt::bench {

// Allocations of model::kFrameBytes bytes since the process started.
int64_t FrameAllocations();

}  // namespace velt::bench
