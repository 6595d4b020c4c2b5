// Decoded pictures with random samples, for prep's tests. Test-only.
#pragma once

#include <cstdint>
#include <random>

#include "prep/picture.h"

namespace velt::prep {

// A picture of the given kind and chroma layout with random samples and rows
// wider than the picture, so that strides matter.
inline Picture RandomPicture(Picture::Kind kind, int64_t w, int64_t h, int hs, int vs,
                             uint32_t seed) {
  std::mt19937 rng(seed);
  Picture p;
  p.kind = kind;
  p.width = w;
  p.height = h;
  p.hs = hs;
  p.vs = vs;
  int64_t bytes_per_pixel = kind == Picture::Kind::kRGB ? 3 : kind == Picture::Kind::kCMYK ? 4 : 1;
  p.stride[0] = w * bytes_per_pixel + 3;
  size_t luma_bytes = p.stride[0] * h;
  int64_t cw = (w + hs - 1) / hs, ch = (h + vs - 1) / vs;
  p.stride[1] = p.stride[2] = cw + 5;
  size_t chroma_bytes = kind == Picture::Kind::kYCbCr ? p.stride[1] * ch : 0;
  p.storage.resize(luma_bytes + 2 * chroma_bytes + 1);
  for (uint8_t& b : p.storage) b = static_cast<uint8_t>(rng());
  p.plane[0] = p.storage.data();
  if (kind == Picture::Kind::kYCbCr) {
    p.plane[1] = p.storage.data() + luma_bytes;
    p.plane[2] = p.storage.data() + luma_bytes + chroma_bytes;
  }
  return p;
}

}  // namespace velt::prep
