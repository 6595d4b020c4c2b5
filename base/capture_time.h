// The capture time of a picture: a camera clock reading, as the camera
// wrote it. A plain value type.
#pragma once

#include <chrono>

namespace velt {

// A camera clock reading with one-second resolution, taken as UTC (the
// camera's zone is unknown, so the reading is kept as it stands).
using CaptureTime = std::chrono::sys_seconds;

}  // namespace velt
