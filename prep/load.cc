// LoadBytes and LoadInto: decode band by band, keep the crop box's rows, and
// resample red and green to the frame size as the rows arrive; LoadRgbInto
// the same for a picture decoded elsewhere. No state
// between calls; concurrent calls on different buffers need no coordination.
#include <algorithm>
#include <optional>

#include "prep/prep.h"
#include "prep/prep_internal.h"

namespace velt::prep {

Result<PictureSize> LoadInto(std::span<const uint8_t> data, std::span<uint8_t> frame) {
  std::optional<FrameResizer> resizer;
  Box box;
  PictureSize size;
  Result<> done = DecodeBands(data, [&](const Picture& band, int64_t first, int64_t rows) {
    if (!resizer) {  // the first band: the picture's size is known
      size = PictureSize{band.width, band.height};
      box = CropBox(band.width, band.height);
      resizer.emplace(box, band.kind, DetectSimd(), frame.data(),
                      frame.data() + model::kPlaneBytes);
    }
    const int64_t end = std::min(first + rows, box.y1);
    for (int64_t y = std::max(first, box.y0); y < end; ++y) resizer->AddRow(band, y - first);
  });
  if (!done) return std::unexpected(done.error());
  if (!resizer) return Fail("Empty JPEG image");  // libjpeg itself refuses pictures without rows
  return size;
}

Result<PictureSize> LoadRgbInto(std::span<const uint8_t> rgb, int64_t width, int64_t height,
                                int64_t stride, std::span<uint8_t> frame) {
  if (width <= 0 || height <= 0) return Fail("empty picture");
  Picture pic;
  pic.kind = Picture::Kind::kRGB;
  pic.width = width;
  pic.height = height;
  pic.plane[0] = rgb.data();
  pic.stride[0] = stride;
  ResizePlanes(pic, CropBox(width, height), frame.data(), frame.data() + model::kPlaneBytes);
  return PictureSize{width, height};
}

Result<Planes> LoadBytes(std::span<const uint8_t> data) {
  std::vector<uint8_t> frame(model::kFrameBytes);
  Result<PictureSize> size = LoadInto(data, frame);
  if (!size) return std::unexpected(size.error());
  Planes out;
  out.red.assign(frame.begin(), frame.begin() + model::kPlaneBytes);
  out.green.assign(frame.begin() + model::kPlaneBytes, frame.end());
  out.width = size->width;
  out.height = size->height;
  return out;
}

}  // namespace velt::prep
