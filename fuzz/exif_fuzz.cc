// libFuzzer entry: the capture-time reader on arbitrary bytes, as a whole
// file and as a bare TIFF block. Run with AddressSanitizer and
// UndefinedBehaviorSanitizer, so any read outside the input is reported.
#include <cstddef>
#include <cstdint>
#include <span>

#include "prep/exif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  (void)velt::prep::ExifTime(bytes);
  (void)velt::prep::TiffTime(bytes);
  return 0;
}
