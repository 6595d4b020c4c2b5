// Cutting a detector's boxes out of the whole picture for a classifier:
// the region of each box (its margin, a square or not), the regions cut
// from the picture decoded again to RGB, and the classifier's frame made
// from each cut by its own resize rule (prep::MakeFrameFromRgb). Pure functions; calls on
// different buffers need no coordination.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"
#include "model/detections.h"
#include "model/model_io.h"
#include "prep/prep.h"

namespace velt::prep {

// The pixels of a w x h picture (w, h >= 1) cut for box d, [x0, x1) x
// [y0, y1), in double until the last step: the box's edges left = d.x w,
// right = (d.x + d.w) w (likewise top and bottom with h) move out by
// margin x its width (d.w w) on the left and right and margin x its height
// on the top and bottom; with square, the shorter side then grows to the
// longer one about the centre ((left + right) / 2 -/+ side / 2). x0 =
// floor(left), x1 = ceil(right), likewise y. Without square the region is
// clipped to the picture; with square it may reach beyond it (those pixels
// are padding). Either way it holds at least one pixel of the picture.
Box CropRegion(const model::Detection& d, int64_t w, int64_t h, double margin, bool square);

// Decodes a JPEG file as MakeFrame decodes it (libjpeg's RGB) and cuts the
// regions out of it as the rows come: cuts[k] holds region k, 3 bytes a
// pixel R G B, rows of 3 x its width, its pixels outside the picture pad
// in every channel. The decode stops below the lowest region's bottom row
// (damage further on goes unseen). Returns the picture's size; the cuts
// hold what they should only when it is the size the regions were made
// for. Memory: the cuts (the vectors reused when large enough) and the
// decoder's batch of rows, never the whole picture.
// Errors: the decoder's message, as MakeFrame's.
Result<PictureSize> CutRegions(std::span<const uint8_t> data, std::span<const Box> regions,
                               int pad, std::vector<std::vector<uint8_t>>& cuts);

// The frame `in` describes (MakeFrameFromRgb: its resize, element type and
// layout) of a cut of region (as CutRegions gives it). Errors:
// MakeFrameFromRgb's.
// REQUIRES: frame.size() == in.FrameBytes(); cut.size() == 3 x the
// region's pixels; in as model::ReadModelIo accepts it.
Result<> MakeCutFrame(std::span<const uint8_t> cut, const Box& region,
                      const model::ModelInput& in, std::span<uint8_t> frame);

}  // namespace velt::prep
