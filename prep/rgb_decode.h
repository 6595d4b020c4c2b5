// Decoding a JPEG file to interleaved 8-bit RGB rows as libjpeg's own
// colour conversion gives them (smooth chroma upsampling, the integer
// inverse DCT: libjpeg's defaults, and what the libraries models are
// trained with decode). Internal to prep. Each call has its own decoder
// state; concurrent calls need no coordination.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "base/error.h"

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

}  // namespace velt::prep
