// The bytes a benchmark's process holds through operator new: linking
// heap_peak.cc replaces the global operator new and delete with counting
// ones, so that the peak of the bytes alive during one call can be read
// off. libjpeg's own allocations go through malloc and are not seen.
// Thread-safe.
#pragma once

#include <cstdint>

namespace velt::bench {

// The bytes allocated through operator new and not yet freed.
int64_t LiveHeapBytes();

// The most of LiveHeapBytes since the last ResetHeapPeak (or the start).
int64_t PeakHeapBytes();

// Starts a new peak from the bytes alive now.
void ResetHeapPeak();

}  // namespace velt::bench
