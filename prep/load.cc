// LoadBytes: decode, crop box, red and green at the frame size. No state
// between calls; concurrent calls on different buffers need no coordination.
#include "prep/prep.h"
#include "prep/prep_internal.h"

namespace velt::prep {

Result<Planes> LoadBytes(std::span<const uint8_t> data) {
  Result<Picture> pic = DecodeTop(data);
  if (!pic) return std::unexpected(pic.error());
  const Box box = CropBox(pic->width, pic->height);
  Planes out;
  out.red.resize(kPlaneBytes);
  out.green.resize(kPlaneBytes);
  ResizePlanes(*pic, box, out.red.data(), out.green.data());
  out.width = pic->width;
  out.height = pic->height;
  return out;
}

}  // namespace velt::prep
