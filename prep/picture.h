// A decoded picture as the JPEG decoder hands it out, before any colour
// work: the component planes at their stored resolution. Internal to prep.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "base/error.h"

namespace velt::prep {

struct Picture {
  enum class Kind {
    kGray,   // plane[0]: one 8-bit sample per pixel
    kYCbCr,  // plane[0] luma; plane[1] Cb and plane[2] Cr at 1/hs x 1/vs resolution
    kRGB,    // plane[0]: 3 bytes per pixel, R G B
    kCMYK,   // plane[0]: 4 bytes per pixel, C M Y K, 0 meaning no ink
  };
  Kind kind = Kind::kGray;
  int64_t width = 0, height = 0;
  const uint8_t* plane[3] = {nullptr, nullptr, nullptr};
  int64_t stride[3] = {0, 0, 0};  // bytes per row of each plane; plane 2 shares plane 1's
  int hs = 1, vs = 1;             // kYCbCr: chroma subsampling factors
  std::vector<uint8_t> storage;   // owns the bytes the planes point into
};

// Decodes a whole in-memory JPEG file at full resolution. The error carries
// the decoder's message; nothing is printed.
Result<Picture> Decode(std::span<const uint8_t> data);

// Receives a picture while it is decoded, one band of rows at a time, top to
// bottom, every row once. band has the picture's kind, subsampling and whole
// width and height, but its planes hold only picture rows [first, first +
// rows): plane row y of the band is picture row first + y, and chroma row
// y / vs goes with it (first is a multiple of vs). The band's bytes are
// valid only during the call.
using BandSink = std::function<void(const Picture& band, int64_t first, int64_t rows)>;

// Decodes a whole in-memory JPEG file band by band, holding one band (16 or
// so rows) at a time, so that damage anywhere in its data is an error while
// the picture never sits in memory whole. The error carries the decoder's
// message; bands handed out before it stay handed out.
Result<> DecodeBands(std::span<const uint8_t> data, const BandSink& sink);

}  // namespace velt::prep
