// The bilinear resampler of model frames: OpenCV INTER_LINEAR's half-pixel
// convention (no antialiasing when shrinking), in 11-bit fixed point, and
// its two halves over rows. Internal to prep. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <vector>

#include "prep/prep_internal.h"
#include "prep/simd.h"

namespace velt::prep {

inline constexpr int kLinearBits = 11;
inline constexpr int32_t kLinearOne = 1 << kLinearBits;  // 2048

// Where one output sample of an axis takes its two source samples and
// their weights (w0 + w1 = kLinearOne). A tap with src0 < 0 is padding.
struct LinearTap {
  int64_t src0 = -1, src1 = -1;
  int32_t w0 = 0, w1 = 0;
  bool operator==(const LinearTap&) const = default;
};

// The taps of out_size output samples along an axis on which a source of
// src_size samples (>= 1) is resized to `resized` samples (>= 1) placed at
// `offset` (negative: only the middle is output). Output sample i is
// resized sample u = i - offset; u outside [0, resized) is padding. Else
// f = (u + 0.5) * (src_size / resized) - 0.5 in double, s = floor(f), a =
// f - s; s < 0 gives s = 0, a = 0, and s >= src_size - 1 gives s =
// src_size - 1, a = 0; src0 = s, src1 = min(s + 1, src_size - 1); w1 =
// round(a * 2048) (halves to even), w0 = 2048 - w1.
std::vector<LinearTap> LinearTaps(int64_t src_size, int64_t resized, int64_t offset,
                                  int64_t out_size);

// The sample of a pixel from its four neighbours' horizontal sums: h0 =
// x.w0 p(src0 row y.src0) + x.w1 p(...), h1 the same on row y.src1;
// (y.w0 h0 + y.w1 h1 + 2^21) >> 22.
inline uint8_t Bilinear(int32_t h0, int32_t h1, const LinearTap& y) {
  return static_cast<uint8_t>((y.w0 * h0 + y.w1 * h1 + (1 << (2 * kLinearBits - 1))) >>
                              (2 * kLinearBits));
}

#ifdef VELT_X86
// Bilinear for eight samples in 32-bit lanes (each product below 2^31):
// h0, h1 the horizontal sums, w0, w1 the vertical tap's weights in every
// lane. The kernels of MixRow and of the frames that take the mix at once.
VELT_AVX2_INLINE __m256i BilinearAvx2(__m256i h0, __m256i h1, __m256i w0, __m256i w1) {
  const __m256i half = _mm256_set1_epi32(1 << (2 * kLinearBits - 1));
  return _mm256_srli_epi32(
      _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(h0, w0), _mm256_mullo_epi32(h1, w1)),
                       half),
      2 * kLinearBits);
}
#endif

// The horizontal half over one source row's picked samples, two per output
// (the samples at a tap's src0 and src1, side by side): out[x] = w[2x]
// p[2x] + w[2x + 1] p[2x + 1] for x < n, with the kernels of simd (the same
// values for every choice). REQUIRES: weights in 0 ... 2048.
void TapSums(const uint8_t* samples, const int16_t* weights, int64_t n, int32_t* out, Simd simd);

// The vertical half: out[i] = Bilinear(h0[i], h1[i], y) for i < n, with the
// kernels of simd (the same bytes for every choice). REQUIRES: h0 and h1
// sums of TapSums.
void MixRow(const int32_t* h0, const int32_t* h1, const LinearTap& y, int64_t n, uint8_t* out,
            Simd simd);

}  // namespace velt::prep
