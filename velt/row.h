// The result of one image and the work item that carries it between tasks.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velt {

// A camera clock reading with one-second resolution, taken as UTC.
using CaptureTime = std::chrono::sys_seconds;

struct row {
  CaptureTime t{};                      // meaningful only when hasT
  bool hasT = false;                    // the image has a capture time
  std::optional<std::vector<float>> p;  // one per class, p[0] = 1 - p_animal; absent when not classified
  std::string label;                    // "empty" or a class; empty when not classified
  int64_t w = 0, h = 0;                 // decoded picture size; 0 when reading or decoding failed
  std::string err;                      // read or decode error; empty when the image was read
};

}  // namespace velt
