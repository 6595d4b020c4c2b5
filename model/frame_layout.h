// The frame: what prep makes of each picture and what the model takes in,
// the red plane then the green plane, each kFrameHeight rows of kFrameWidth
// bytes. Defined once here; the engine reads it too (header only).
#pragma once

#include <cstddef>

namespace velt::model {

inline constexpr int kFrameWidth = 910;
inline constexpr int kFrameHeight = 512;
inline constexpr size_t kPlaneBytes = size_t{kFrameWidth} * kFrameHeight;  // 465920
inline constexpr size_t kFrameBytes = 2 * kPlaneBytes;                     // 931840

}  // namespace velt::model
