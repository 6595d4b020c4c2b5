// Turning a YOLO-family detector's output into boxes on the picture:
// confidences, per-category non-maximum suppression, and the way back
// through the frame's placement. Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "model/model_io.h"
#include "model/placement.h"

namespace velt::model {

// A box kept, on the picture: x, y its top-left corner and w, h its size,
// each normalised by the picture's width or height (0 to 1).
struct Detection {
  int category = 0;  // index into ModelOutput::categories
  float confidence = 0;
  double x = 0, y = 0, w = 0, h = 0;
  // On a video clip, the number of the sampled frame the box is on; -1 on
  // a picture.
  int64_t frame = -1;
  // Where a classifier looked at the box (a chain): the label it gave the
  // box and its probability; species is empty for a box not classified.
  std::string species{};
  float species_confidence = 0;
  bool operator==(const Detection&) const = default;
};

// At most this many boxes are kept per picture, the most confident.
inline constexpr size_t kMaxDetections = 300;

// The boxes of one frame. rows holds the frame's part of the output: for
// YOLOv5, n rows of 5 + C floats (centre x, centre y, width, height in
// frame pixels, objectness, C class scores), row-major; for YOLOv8, 4 + C
// rows of n floats (the same without objectness; the transposed layout).
// C = out.categories.size().
//
// A candidate's confidence is objectness x its best class score (YOLOv5;
// a row whose objectness is at or below out.min_confidence is dropped
// first) or its best class score (YOLOv8), in float; its category is that
// class (the first of equal scores). Candidates at or below
// out.min_confidence are dropped. Corners are computed in float (x1 = cx -
// w / 2, x2 = cx + w / 2, ...). Per category, in order of confidence (ties:
// the earlier row first), a box is suppressed when its overlap (intersection
// over union, in double, of the float corners) with a box kept before it
// exceeds out.nms_iou. Of the boxes kept, the kMaxDetections most confident
// are returned, most confident first (ties: earlier row first), mapped back
// through the placement (picture = (frame - offset) / gain, in double),
// clipped to the w x h picture and normalised by its size.
//
// Error: "detector output of 123 floats is not a whole number of
// 8-float boxes" when rows.size() is not a multiple of 5 + C (or 4 + C).
Result<std::vector<Detection>> DecodeDetections(std::span<const float> rows, const ModelOutput& out,
                                                const Placement& placement, int64_t w, int64_t h);

// A detector's table row (len(map.classes)): element 0 is 1 - the best
// confidence of an animal box (1 without one), each other class the best
// confidence of its categories' boxes (0 without one), in float.
std::vector<float> DetectorRow(const ScoreMap& map, std::span<const Detection> boxes);

}  // namespace velt::model
