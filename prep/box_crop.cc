// The boxes cut out for a classifier. No state between calls.
#include "prep/box_crop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "prep/model_frame.h"
#include "prep/rgb_decode.h"

namespace velt::prep {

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
  b.x1 = std::max({b.x1, b.x0 + 1, int64_t{1}});
  b.y1 = std::max({b.y1, b.y0 + 1, int64_t{1}});
  return b;
}

Result<PictureSize> CutRegions(std::span<const uint8_t> data, std::span<const Box> regions,
                               int pad, std::vector<std::vector<uint8_t>>& cuts) {
  cuts.resize(regions.size());
  int64_t rows_wanted = 0;
  for (size_t k = 0; k < regions.size(); ++k) {
    const Box& r = regions[k];
    cuts[k].assign(static_cast<size_t>((r.x1 - r.x0) * (r.y1 - r.y0) * 3),
                   static_cast<uint8_t>(pad));
    rows_wanted = std::max(rows_wanted, r.y1);
  }
  PictureSize size;
  Result<> done = DecodeRgb(
      data,
      [&](const RgbRows& rows) {
        size = PictureSize{rows.width, rows.height};
        for (size_t k = 0; k < regions.size(); ++k) {
          const Box& r = regions[k];
          const int64_t x0 = std::max<int64_t>(r.x0, 0), x1 = std::min(r.x1, rows.width);
          const int64_t y0 = std::max(r.y0, rows.first);
          const int64_t y1 = std::min(r.y1, rows.first + rows.count);
          const int64_t cw = r.x1 - r.x0;
          for (int64_t y = y0; y < y1 && x0 < x1; ++y) {
            std::memcpy(cuts[k].data() + ((y - r.y0) * cw + (x0 - r.x0)) * 3,
                        rows.rows + (y - rows.first) * rows.stride + x0 * 3,
                        static_cast<size_t>((x1 - x0) * 3));
          }
        }
      },
      rows_wanted);
  if (!done) return std::unexpected(done.error());
  if (size.width == 0) return Fail("Empty JPEG image");
  return size;
}

Result<> MakeCutFrame(std::span<const uint8_t> cut, const Box& region,
                      const model::ModelInput& in, std::span<uint8_t> frame) {
  const int64_t cw = region.x1 - region.x0, ch = region.y1 - region.y0;
  auto made = MakeFrameFromRgb(cut, cw, ch, cw * 3, in, frame);
  if (!made) return std::unexpected(made.error());
  return {};
}

}  // namespace velt::prep
