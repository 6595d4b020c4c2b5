// The boxes cut out for a classifier. No state between calls.
#include "prep/box_crop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "prep/model_frame.h"
#include "prep/rgb_decode.h"

namespace velt::prep {

// Turns a JPEG and a detection into a classifier's frame in three steps: DecodeRgbPicture gathers
// the decoder's batches into one picture, CropRegion turns the box into whole pixels, and
// MakeCropFrame hands those pixels to MakeFrameFromRgb. The picture is only read after decoding,
// so one can serve several boxes. When fewer rows were asked for, a region must end within the
// rows decoded, as only the full height is checked later.
Result<> DecodeRgbPicture(std::span<const uint8_t> data, RgbPicture& picture,
                          int64_t rows_wanted) {
  picture.width = picture.height = 0;
  Result<> done = DecodeRgb(data, [&](const RgbRows& rows) {
    if (picture.width == 0) {
      picture.width = rows.width;
      picture.height = rows.height;
      picture.rgb.resize(static_cast<size_t>(rows.width * rows.height * 3));
    }
    const size_t row_bytes = static_cast<size_t>(rows.width * 3);
    for (int64_t k = 0; k < rows.count; ++k) {
      std::memcpy(picture.rgb.data() + static_cast<size_t>(rows.first + k) * row_bytes,
                  rows.rows + k * rows.stride, row_bytes);
    }
  }, rows_wanted);
  if (!done) return done;
  if (picture.width == 0) return Fail("Empty JPEG image");
  return {};
}

// For a 64 x 64 picture, a box at (0.25, 0.25) of size 0.125 x 0.25 with margin 0.25 spans 14 to
// 26 across and 12 to 36 down; square widens it to 8 to 32 across.
Box CropRegion(const model::Detection& d, int64_t w, int64_t h, double margin, bool square) {
  const auto fw = static_cast<double>(w), fh = static_cast<double>(h);
  const double bw = d.w * fw, bh = d.h * fh;
  double left = d.x * fw - margin * bw, right = (d.x + d.w) * fw + margin * bw;
  double top = d.y * fh - margin * bh, bottom = (d.y + d.h) * fh + margin * bh;
  if (square) {
    const double side = std::max(right - left, bottom - top);
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    left = cx - side / 2;
    right = cx + side / 2;
    top = cy - side / 2;
    bottom = cy + side / 2;
  }
  Box b{static_cast<int64_t>(std::floor(left)), static_cast<int64_t>(std::floor(top)),
        static_cast<int64_t>(std::ceil(right)), static_cast<int64_t>(std::ceil(bottom))};
  if (!square) {
    b.x0 = std::max<int64_t>(b.x0, 0);
    b.y0 = std::max<int64_t>(b.y0, 0);
    b.x1 = std::min(b.x1, w);
    b.y1 = std::min(b.y1, h);
  }
  // At least one pixel of the picture, even for a box of no size at an edge.
  b.x0 = std::min(b.x0, w - 1);
  b.y0 = std::min(b.y0, h - 1);
  // The lower bound of 1 matters for a square region that starts left of the picture: x0 = -5 with
  // x1 = 0 would hold no picture pixel, so x1 becomes 1.
  b.x1 = std::max({b.x1, b.x0 + 1, int64_t{1}});
  b.y1 = std::max({b.y1, b.y0 + 1, int64_t{1}});
  return b;
}

Result<> MakeCropFrame(const RgbPicture& picture, const Box& region, const model::ModelInput& in,
                       std::span<uint8_t> frame) {
  const int64_t cw = region.x1 - region.x0, ch = region.y1 - region.y0;
  const int64_t stride = picture.width * 3;
  const bool inside = region.x0 >= 0 && region.y0 >= 0 && region.x1 <= picture.width &&
                      region.y1 <= picture.height;
  if (inside) {
    // The region is read in place, so the picture's own stride is passed to step over the pixels
    // beside it.
    const size_t first = static_cast<size_t>(region.y0 * stride + region.x0 * 3);
    auto made = MakeFrameFromRgb(std::span(picture.rgb).subspan(first), cw, ch, stride, in, frame);
    if (!made) return std::unexpected(made.error());
    return {};
  }
  std::vector<uint8_t> padded(static_cast<size_t>(cw * ch * 3), static_cast<uint8_t>(in.pad));
  // The overlap is never empty for a region from CropRegion; otherwise x1 - x0 could go negative
  // and become a huge copy size.
  const int64_t x0 = std::max<int64_t>(region.x0, 0), x1 = std::min(region.x1, picture.width);
  const int64_t y0 = std::max<int64_t>(region.y0, 0), y1 = std::min(region.y1, picture.height);
  for (int64_t y = y0; y < y1; ++y) {
    // With region.x0 = -5, picture column 0 lands in column 5 and the five before it keep the pad
    // value.
    std::memcpy(padded.data() + ((y - region.y0) * cw + (x0 - region.x0)) * 3,
                picture.rgb.data() + y * stride + x0 * 3, static_cast<size_t>((x1 - x0) * 3));
  }
  auto made = MakeFrameFromRgb(padded, cw, ch, cw * 3, in, frame);
  if (!made) return std::unexpected(made.error());
  return {};
}

}  // namespace velt::prep
