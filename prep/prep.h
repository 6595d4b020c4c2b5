// Image preparation: from the bytes of a JPEG file to the two 910 x 512
// planes (red, green) that the model sees. Pure functions without shared
// state; concurrent calls on different buffers need no coordination.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"
#include "model/frame_layout.h"

namespace velt::prep {

// A JPEG file larger than this is refused unread. The largest camera files
// (150 megapixels at the finest quality) stay well below 100 MB; without a
// limit, a link to a device or a huge sparse file would be read into memory.
inline constexpr uint64_t kMaxFileBytes = uint64_t{512} << 20;

// A picture of more pixels than this is refused before anything of its size
// is allocated: the largest camera sensors make about 150 megapixels, while a
// few hundred bytes may declare 65500 x 65500 (4.3 gigapixels, several
// gigabytes of planes per reader).
inline constexpr uint64_t kMaxPixels = 200'000'000;

// A rectangle in picture coordinates; x1 and y1 are exclusive.
struct Box {
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const Box&) const = default;
};

// The crop box of a w x h picture: the bottom 7 % always goes; a picture of
// at least about 16:9 also loses its top 3.5 %, a narrower one keeps a 16:9
// band that ends at the bottom cut.
Box CropBox(int64_t w, int64_t h);

// What the model sees of one image.
struct Planes {
  std::vector<uint8_t> red;    // model::kPlaneBytes
  std::vector<uint8_t> green;  // model::kPlaneBytes
  int64_t width = 0;           // of the whole decoded picture
  int64_t height = 0;
};

// Decodes a whole JPEG file, crops it and resamples red and green to
// 910 x 512. On failure the error is the decoder's message.
Result<Planes> LoadBytes(std::span<const uint8_t> data);

// The whole decoded picture's size.
struct PictureSize {
  int64_t width = 0;
  int64_t height = 0;
};

// LoadBytes into the caller's frame: red plane into frame[0, kPlaneBytes),
// green into the rest; every byte is overwritten on success, while on failure
// the frame holds whatever part was made. Saves the pipeline two allocations
// and a copy per image. REQUIRES: frame.size() == kFrameBytes.
Result<PictureSize> LoadInto(std::span<const uint8_t> data, std::span<uint8_t> frame);

// LoadInto for a picture already decoded to RGB (a video frame): width x
// height pixels of 3 bytes, R G B, rows of stride bytes, cropped and
// resampled as a JPEG picture of that size is. Fails with "empty picture"
// for a side of 0. REQUIRES: frame.size() == model::kFrameBytes, stride >= 3 *
// width, rgb holds height rows.
Result<PictureSize> LoadRgbInto(std::span<const uint8_t> rgb, int64_t width, int64_t height,
                                int64_t stride, std::span<uint8_t> frame);

// Box-filters one 8-bit plane of sw x sh samples to dw x dh (dh >= 1).
std::vector<uint8_t> Resize(std::span<const uint8_t> src, int64_t sw, int64_t sh, int64_t dw,
                            int64_t dh);

}  // namespace velt::prep
