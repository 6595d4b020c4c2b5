// Cutting a detector's boxes out of the whole picture for a classifier:
// the picture decoded again to RGB, the region of each box (its margin, a
// square or not), and the classifier's frame made from that region by its
// own resize rule (prep::MakeFrameFromRgb). Pure functions; calls on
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

// A whole picture as RGB: width x height pixels of 3 bytes, R G B, rows of
// 3 x width bytes.
struct RgbPicture {
  int64_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// Decodes a JPEG file into picture (its bytes reused when large enough),
// as MakeFrame decodes it (libjpeg's RGB): the whole picture, or with
// rows_wanted >= 0 its rows from the top until at least that many (the
// rest of picture.rgb is left as it was; width and height are the whole
// picture's). Memory: 3 bytes a pixel (36 MB at 12 megapixels) besides the
// decoder's batch of rows. Errors: the decoder's message, as MakeFrame's.
Result<> DecodeRgbPicture(std::span<const uint8_t> data, RgbPicture& picture,
                          int64_t rows_wanted = -1);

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

// The frame `in` describes (MakeFrameFromRgb: its resize, element type and
// layout) of the region of picture, whose pixels outside the picture take
// in.pad in every channel. Memory besides the frame: none for a region
// inside the picture, else the padded region (3 bytes a pixel).
// Errors: MakeFrameFromRgb's.
// REQUIRES: frame.size() == in.FrameBytes(); region as CropRegion gives it
// for this picture; in as model::ReadModelIo accepts it.
Result<> MakeCropFrame(const RgbPicture& picture, const Box& region, const model::ModelInput& in,
                       std::span<uint8_t> frame);

}  // namespace velt::prep
