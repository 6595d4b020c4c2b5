// The benchmarks' yardstick: libjpeg-turbo alone, decoding whole files to
// their component planes on several threads. Thread-safe; each call owns
// its threads and buffers.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace velt::bench {

// Reads every file whole from disk and decodes it to its component planes
// in libjpeg's raw-data mode (no colour conversion, no upsampling), on
// `threads` threads that take the files in turn from a shared counter.
// Each thread keeps its plane buffers from one file to the next. The error
// is the first file that cannot be read or decoded.
Result<> RawDecodeAll(const std::vector<std::string>& files, int threads);

}  // namespace velt::bench
