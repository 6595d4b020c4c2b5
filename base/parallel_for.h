// ParallelFor: one call per index of a range, spread over threads.
// Thread-safe as its work is.
#pragma once

#include <cstddef>
#include <functional>

namespace velt::base {

// Calls work(i) once for each i in [0, count) on max(1, min(threads,
// count)) threads, the calling thread among them, which take the indexes
// in ascending order; returns when every call has returned. work must be
// safe to call from several threads at once for different indexes.
void ParallelFor(size_t count, int threads, const std::function<void(size_t)>& work);

}  // namespace velt::base
