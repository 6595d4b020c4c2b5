// What the prep package shares between its files: the rounding of the crop
// box, the colour conversion to red and green, the resampler's coefficients,
// and the fused conversion-and-resize that LoadBytes uses. Pure functions;
// concurrent calls on different pictures need no coordination.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "model/model_io.h"
#include "prep/picture.h"
#include "prep/prep.h"

namespace velt::prep {

// v rounded to the nearest whole number, ties to even (92.5 -> 92,
// 93.5 -> 94). REQUIRES: the result fits in int64_t.
int64_t RoundHalfEven(double v);

// The shift that takes a luma column to its chroma column for the chroma
// layouts the row-wise path handles: 0 for hs = 1, 1 for hs = 2, with vs 1
// or 2. Nothing for any other layout (4:1:1, 4:1:0, ...).
std::optional<int> ChromaShift(int hs, int vs);

struct RG {
  uint8_t red = 0, green = 0;
  bool operator==(const RG&) const = default;
};

// Red and green of one full-range JFIF YCbCr pixel, 16.16 fixed point.
RG YcbcrRg(uint8_t y, uint8_t cb, uint8_t cr);

// One colour channel of a CMYK pixel (0 meaning no ink): the channel's ink
// and the black taken to 16-bit light, multiplied, and back to the high byte.
inline uint8_t CmykChannel(uint8_t ink, uint8_t black) {
  const uint32_t light = 65535 - 257 * uint32_t{black};
  return static_cast<uint8_t>(((65535 - 257 * uint32_t{ink}) * light / 65535) >> 8);
}

// The denominator d of the DCT scale 1/d (8, 4, 2 or 1) that a thumbnail of
// thumb_width x thumb_height is decoded at from a width x height picture:
// the largest whose scaled picture, ceil(width / d) x ceil(height / d) as
// libjpeg makes it, still has at least the thumbnail's pixels.
int ThumbnailScale(int64_t width, int64_t height, int64_t thumb_width, int64_t thumb_height);

// Which vector instructions a kernel may use. Every choice gives the same
// bytes; kAvx2 only where the processor has it.
enum class Simd { kPortable, kAvx2 };

// The best choice for this processor.
Simd DetectSimd();

// Red and green of n YCbCr pixels from column x0 on, the chroma of column x
// at index x >> shift of the cb and cr rows. luma, cb and cr are the rows'
// starts; red and green receive n bytes each and overlap no input.
void YcbcrRowRg(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int64_t x0, int64_t n,
                int shift, uint8_t* red, uint8_t* green, Simd simd);

// Red and green of picture row y over the box's columns, x1 - x0 bytes each,
// the same bytes as that row of BoxPlanes(pic, box), for every picture kind.
// REQUIRES: box.x0 <= box.x1 within the picture, y a row of the picture.
void RowRg(const Picture& pic, const Box& box, int64_t y, uint8_t* red, uint8_t* green, Simd simd);

// Two planes of one box, each (x1 - x0) x (y1 - y0) samples, row-major.
struct PlanePair {
  std::vector<uint8_t> red, green;
};

// The red and green samples of every pixel in box.
// REQUIRES: box lies inside the picture.
PlanePair BoxPlanes(const Picture& pic, const Box& box);

// The box filter of one axis: for output i, the first source index starts[i]
// and one weight per source index from there on, 22 fraction bits. A window
// may be empty.
struct Coeffs {
  std::vector<int64_t> starts;
  std::vector<std::vector<int32_t>> weights;
};
Coeffs BoxCoefficients(int64_t src, int64_t dst);

// v clamped to 0 ... 255.
uint8_t Clip8(int64_t v);

// Resize for interleaved pixels of `channels` bytes each: every channel
// comes out exactly as Resize makes it from that channel's plane, without
// the planes being made. Used for thumbnails, where the source is small.
std::vector<uint8_t> ResizeInterleaved(std::span<const uint8_t> src, int64_t sw, int64_t sh,
                                       int channels, int64_t dw, int64_t dh);

// One output's box as the fast paths use it: n source samples from first on,
// each of weight w. Within a window the in-box samples are contiguous (the
// in-box test is monotone in the source index) and share one weight, so a
// window of BoxCoefficients is zero weights, then one run, then zero weights.
struct BoxRun {
  int64_t first = 0;
  int32_t n = 0;
  int32_t w = 0;
  bool operator==(const BoxRun&) const = default;
};

// The run of every window of BoxCoefficients(src, dst), computed the same way.
std::vector<BoxRun> BoxRuns(int64_t src, int64_t dst);

// Makes the two frame planes from a box's rows, fed one at a time from the
// top: each row is converted to red and green and box-filtered horizontally
// at once into a small ring of 910-wide rows, and each output row is made as
// soon as the rows of its window are in. The box's planes are never
// materialised. Once every row is in, red and green (kPlaneBytes each) hold
// exactly Resize(BoxPlanes(pic, box) red/green, box w, box h, 910, 512), for
// every choice of simd. One box per object.
// REQUIRES: the box's sides below 2^23 (window sums are kept in 32 bits).
class FrameResizer {
 public:
  FrameResizer(const Box& box, Picture::Kind kind, Simd simd, uint8_t* red, uint8_t* green);

  // The box's next row, found at row `row` of pic's planes (pic may hold a
  // band of the picture only; its columns are the picture's).
  void AddRow(const Picture& pic, int64_t row);

  ~FrameResizer();
  FrameResizer(const FrameResizer&) = delete;
  FrameResizer& operator=(const FrameResizer&) = delete;

 private:
  struct State;  // the filter's tables, kernels and row buffers
  std::unique_ptr<State> s_;
};

// A whole decoded picture through FrameResizer with this processor's kernels.
// REQUIRES: box lies inside the picture.
void ResizePlanes(const Picture& pic, const Box& box, uint8_t* red, uint8_t* green);

// ResizePlanes with the kernels of simd; the same bytes for every choice.
void ResizePlanesWith(const Picture& pic, const Box& box, uint8_t* red, uint8_t* green, Simd simd);

// MakeFrame with the kernels of simd; the same bytes for every choice.
Result<PictureSize> MakeFrameWith(std::span<const uint8_t> data, const model::ModelInput& in,
                                  std::span<uint8_t> frame, Simd simd);

}  // namespace velt::prep
