// Work spread over threads with a progress line, for the commands that make
// a file per picture (copies, thumbnails). RunParallel itself is called
// from one task; the work it is given runs on several at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace velt::exporter {

// "\rWHAT N/TOTAL  R/s  D left   " after n of total items in elapsed_ns,
// D the time the rest takes at that rate (as FormatDuration writes it).
// REQUIRES: n >= 1.
std::string ProgressText(std::string_view what, int64_t n, int64_t total, int64_t elapsed_ns);

// Calls work(i) once for each i in [0, count), on max(1, min(workers,
// count)) threads that take the indexes in ascending order, and returns
// when every call has returned. work must be safe to call from several
// threads at once for different indexes. With progress, the line of
// ProgressText goes there as the items finish (at most ten times a second,
// and after the last) and a line break ends it.
void RunParallel(size_t count, int workers, const std::function<void(size_t)>& work,
                 std::string_view what, std::FILE* progress);

}  // namespace velt::exporter
