// Decoding a JPEG file to 8-bit RGB as libjpeg's own colour conversion
// gives it (smooth chroma upsampling, the integer inverse DCT: libjpeg's
// defaults, and what the libraries models are trained with decode): whole
// interleaved rows, or only chosen samples of chosen rows. Internal to
// prep. Each call has its own decoder state; concurrent calls need no
// coordination.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "base/error.h"
#include "prep/prep_internal.h"

namespace velt::prep {

// Rows [first, first + count) of a width x height picture, 3 bytes a
// pixel (R, G, B), row y of the batch at rows + y * stride. Valid only
// during the call.
struct RgbRows {
  int64_t width = 0, height = 0;
  int64_t first = 0, count = 0;
  const uint8_t* rows = nullptr;
  int64_t stride = 0;
};
using RgbSink = std::function<void(const RgbRows& rows)>;

// Decodes a whole in-memory JPEG file to RGB a batch of rows at a time (16
// or so), top to bottom, every row once, holding only that batch. Gray
// pictures give R = G = B; YCbCr and RGB pictures go through libjpeg's
// conversion; CMYK pictures (Adobe's inverted ones turned back) give each
// channel from its ink and the black as the red and green planes do. The
// error is the decoder's message, as Decode's; rows handed out before it
// stay handed out. With rows_wanted >= 0 the decode stops once rows [0,
// rows_wanted) are handed out (a batch may go past it), and damage further
// on goes unseen.
Result<> DecodeRgb(std::span<const uint8_t> data, const RgbSink& sink, int64_t rows_wanted = -1);

// Which samples of the picture a caller reads: the same columns
// (in any order, repeats allowed, each inside the picture) of every row y
// with rows[y] != 0
// (one byte per picture row).
struct RgbPick {
  std::vector<int64_t> columns;
  std::vector<uint8_t> rows;
};
// Told the picture's size once, before any row, fills in the pick.
using RgbPickFn = std::function<void(int64_t width, int64_t height, RgbPick& pick)>;
// Picture row y at the picked columns: red, green and blue, one byte per
// picked column each. Valid only during the call.
using RgbColumnsSink =
    std::function<void(int64_t y, const uint8_t* red, const uint8_t* green, const uint8_t* blue)>;

// DecodeRgb's samples, byte for byte, at the picked columns of the picked
// rows, top to bottom, each picked row once. Gray pictures and YCbCr ones
// whose chroma planes are alike at full or half width and height (4:4:4,
// 4:2:2, 4:2:0, 4:4:0; halved planes at least 3 samples wide) are decoded
// to their raw planes, and only the picked samples are upsampled and
// converted (YccColumns), with the kernels of simd; every other file goes
// through DecodeRgb's rows. Holds two bands of planes (or one of RGB rows)
// and three rows of picked samples. The error is the decoder's message, as
// DecodeRgb's; rows handed out before it stay handed out.
Result<> DecodeRgbColumns(std::span<const uint8_t> data, const RgbPickFn& pick,
                          const RgbColumnsSink& sink, Simd simd);

// The samples of one interleaved RGB row (3 bytes a pixel) at columns,
// planar: red, green and blue receive columns.size() bytes each.
void GatherRgbColumns(const uint8_t* row, std::span<const int64_t> columns, uint8_t* red,
                      uint8_t* green, uint8_t* blue);

}  // namespace velt::prep
