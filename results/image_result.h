// The result of one image: what a run learned of it, and what the tables
// hold of it. A plain value.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/capture_time.h"

namespace velt::results {

struct ImageResult {
  CaptureTime time{};      // meaningful only when has_time
  bool has_time = false;   // the image has a capture time
  // One per class, probs[0] = 1 - p_animal; absent when not classified.
  std::optional<std::vector<float>> probs;
  std::string label;       // "empty" or a class; empty when not classified
  int64_t width = 0;       // decoded picture size; 0 when reading or decoding failed
  int64_t height = 0;
  std::string error;       // read or decode error; empty when the image was read
};

}  // namespace velt::results
