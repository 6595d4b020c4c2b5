// The text forms of times and durations that the progress line, the result
// tables, the report and the annotation update share. Pure functions, safe
// to call from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "results/image_result.h"

namespace velt::results {

// "YYYY-MM-DD hh:mm:ss" (24-hour clock, zero-padded), the clock reading as
// held in t, without any zone conversion.
std::string FormatTime(CaptureTime t);

// "YYYY-MM-DD" of t, without any zone conversion.
std::string FormatDate(CaptureTime t);

// The date of a wall-clock time point in the local zone, "YYYY-MM-DD".
std::string FormatLocalDate(std::chrono::system_clock::time_point t);

// ns rounded to the nearest whole second, halves away from zero. Where that
// second lies beyond the range of int64_t nanoseconds, the whole second next
// to it toward zero.
int64_t RoundToSecond(int64_t ns);

// A duration in nanoseconds as hours, minutes and seconds with the leading
// zero units left out: "45s", "1m5s", "2h0m3s", "0s"; "-" in front of a
// negative one. Only whole seconds are shown: a fraction is dropped, so
// round with RoundToSecond first.
std::string FormatDuration(int64_t ns);

}  // namespace velt::results
