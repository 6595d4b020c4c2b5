// LoadBytes and LoadInto: decode, crop box, red and green at the frame size. No state
// between calls; concurrent calls on different buffers need no coordination.
#include "prep/prep.h"
#include "prep/prep_internal.h"

namespace velt::prep {

Result<PictureSize> LoadInto(std::span<const uint8_t> data, std::span<uint8_t> frame) {
  Result<Picture> pic = DecodeTop(data);
  if (!pic) return std::unexpected(pic.error());
  ResizePlanes(*pic, CropBox(pic->width, pic->height), frame.data(), frame.data() + kPlaneBytes);
  return PictureSize{pic->width, pic->height};
}

Result<Planes> LoadBytes(std::span<const uint8_t> data) {
  std::vector<uint8_t> frame(kFrameBytes);
  Result<PictureSize> size = LoadInto(data, frame);
  if (!size) return std::unexpected(size.error());
  Planes out;
  out.red.assign(frame.begin(), frame.begin() + kPlaneBytes);
  out.green.assign(frame.begin() + kPlaneBytes, frame.end());
  out.width = size->width;
  out.height = size->height;
  return out;
}

}  // namespace velt::prep
