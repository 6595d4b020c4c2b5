// EXIF APP1 payloads for test pictures.
#include "prep/exif_segment.h"

#include <cstdint>
#include <vector>

namespace velt::prep {
namespace {

// Writes the low byte first whatever the host's order, as the "II" at the start of the block
// promises: 306 (0x0132) becomes 32 01.
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int s = 0; s < 32; s += 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// Appends 12 bytes (2 + 2 + 4 + 4), the size that the offset sums in ExifSegment count per entry.
void Entry(std::vector<uint8_t>& b, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
  Put16(b, tag);
  Put16(b, type);
  Put32(b, count);
  Put32(b, value);
}

}  // namespace

std::string ExifSegment(const std::string& original, const std::string& date_time) {
  constexpr uint16_t kAscii = 2, kLong = 4;
  const uint16_t ifd0_count = 1 + (date_time.empty() ? 0 : 1);
  const uint32_t ifd0 = 8;
  // Offsets are worked out before anything is written, so they must match the order of the writes
  // below. With two 19-character texts: IFD0 ends at 8 + 2 + 24 + 4 = 38, the sub-directory at 56,
  // DateTime lies at 56 and DateTimeOriginal at 76.
  const uint32_t ifd0_end = ifd0 + 2 + 12 * ifd0_count + 4;
  const uint32_t exif_ifd = ifd0_end;
  const uint16_t exif_count = original.empty() ? 0 : 1;
  const uint32_t exif_end = exif_ifd + 2 + 12 * exif_count + 4;
  const uint32_t date_time_at = exif_end;
  const uint32_t original_at =
      date_time_at + (date_time.empty() ? 0 : static_cast<uint32_t>(date_time.size() + 1));

  std::vector<uint8_t> tiff = {'I', 'I', 42, 0};
  Put32(tiff, ifd0);
  Put16(tiff, ifd0_count);
  if (!date_time.empty())
    Entry(tiff, 306, kAscii, static_cast<uint32_t>(date_time.size() + 1), date_time_at);
  Entry(tiff, 34665, kLong, 1, exif_ifd);
  Put32(tiff, 0);
  // With an empty original the pointer still leads to a valid directory, one of zero entries.
  Put16(tiff, exif_count);
  if (!original.empty())
    Entry(tiff, 36867, kAscii, static_cast<uint32_t>(original.size() + 1), original_at);
  Put32(tiff, 0);
  if (!date_time.empty()) {
    tiff.insert(tiff.end(), date_time.begin(), date_time.end());
    tiff.push_back(0);
  }
  if (!original.empty()) {
    tiff.insert(tiff.end(), original.begin(), original.end());
    tiff.push_back(0);
  }
  // The explicit 6 keeps both NULs; without it the string would end after "Exif".
  std::string out("Exif\0\0", 6);
  out.append(tiff.begin(), tiff.end());
  return out;
}

}  // namespace velt::prep
