// LoadBytes and the whole-picture decode on arbitrary bytes: no crash, no
// sanitizer report, and every success has the frame's geometry.
#include <cstddef>
#include <cstdint>
#include <span>

#include "prep/picture.h"
#include "prep/prep.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  velt::Result<velt::prep::Planes> planes = velt::prep::LoadBytes(bytes);
  if (planes && (planes->red.size() != velt::prep::kPlaneBytes ||
                 planes->green.size() != velt::prep::kPlaneBytes || planes->width <= 0 ||
                 planes->height <= 0)) {
    __builtin_trap();
  }
  // Both run the same band decoder over the whole file: they accept the same
  // files, with the same size, and refuse the others with the same message.
  velt::Result<velt::prep::Picture> pic = velt::prep::Decode(bytes);
  if (bool(pic) != bool(planes)) __builtin_trap();
  if (pic && (pic->width != planes->width || pic->height != planes->height)) __builtin_trap();
  if (!pic && pic.error().message != planes.error().message) __builtin_trap();
  return 0;
}
