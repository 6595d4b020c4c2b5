// The bilinear taps of one axis and the two halves of the filter over rows,
// plain and AVX2. Pure; thread-safe.
#include "prep/bilinear.h"

#include <cmath>

namespace velt::prep {

// Resamples in two passes that share LinearTap. LinearTaps works out, for one axis, which two
// source samples and weights make each output; TapSums applies the horizontal weights to a row's
// picked samples, and MixRow blends two such rows of sums into bytes. The vector kernels return
// how many outputs they made, and the plain loops finish from there.
std::vector<LinearTap> LinearTaps(int64_t src_size, int64_t resized, int64_t offset,
                                  int64_t out_size) {
  std::vector<LinearTap> taps(static_cast<size_t>(out_size));
  const double scale = static_cast<double>(src_size) / static_cast<double>(resized);
  for (int64_t i = 0; i < out_size; ++i) {
    const int64_t u = i - offset;
    if (u < 0 || u >= resized) continue;  // padding
    // Pixel centres are matched: shrinking 4 samples to 2 gives f = 0.5 for u = 0, so samples 0
    // and 1 weigh 1024 each.
    const double f = (static_cast<double>(u) + 0.5) * scale - 0.5;
    auto s = static_cast<int64_t>(std::floor(f));
    double a = f - static_cast<double>(s);
    // Enlarging puts the first centres before the source: 2 samples to 4 gives f = -0.25, which
    // takes sample 0 alone.
    if (s < 0) {
      s = 0;
      a = 0;
    }
    if (s >= src_size - 1) {
      s = src_size - 1;
      a = 0;
    }
    LinearTap& t = taps[static_cast<size_t>(i)];
    t.src0 = s;
    t.src1 = s + 1 < src_size ? s + 1 : s;
    t.w1 = static_cast<int32_t>(std::nearbyint(a * kLinearOne));
    // Taken by subtraction, since rounding both weights separately could miss the sum of 2048.
    t.w0 = kLinearOne - t.w1;
  }
  return taps;
}

namespace {

#ifdef VELT_X86
// Eight outputs at a time: the 16 samples widened to 16 bits, each pair
// multiplied by its weights and added (vpmaddwd).
VELT_AVX2 int64_t TapSumsAvx2(const uint8_t* samples, const int16_t* weights, int64_t n,
                              int32_t* out) {
  int64_t x = 0;
  // Each step reads 16 samples, so stopping at x + 8 <= n keeps the load within the 2n given.
  for (; x + 8 <= n; x += 8) {
    const __m256i p =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 2 * x)));
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 2 * x));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_madd_epi16(p, w));
  }
  return x;
}

// Eight outputs at a time.
VELT_AVX2 int64_t MixRowAvx2(const int32_t* h0, const int32_t* h1, const LinearTap& y, int64_t n,
                             uint8_t* out) {
  const __m256i w0 = _mm256_set1_epi32(y.w0), w1 = _mm256_set1_epi32(y.w1);
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i v =
        BilinearAvx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(h0 + i)),
                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h1 + i)), w0, w1);
    const __m256i words = _mm256_packus_epi32(v, v);  // per lane: its 4 values twice
    const __m256i bytes = _mm256_packus_epi16(words, words);
    // The packs work within each 128-bit lane, so outputs 0 to 3 and 4 to 7 lie in different
    // halves; this joins the first four bytes of each in order.
    const __m128i both =
        _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), both);
  }
  return i;
}
#endif

}  // namespace

void TapSums(const uint8_t* samples, const int16_t* weights, int64_t n, int32_t* out, Simd simd) {
  int64_t x = 0;
#ifdef VELT_X86
  if (simd == Simd::kAvx2) x = TapSumsAvx2(samples, weights, n, out);
#else
  (void)simd;
#endif
  for (; x < n; ++x) {
    out[x] = weights[2 * x] * samples[2 * x] + weights[2 * x + 1] * samples[2 * x + 1];
  }
}

void MixRow(const int32_t* h0, const int32_t* h1, const LinearTap& y, int64_t n, uint8_t* out,
            Simd simd) {
  int64_t i = 0;
#ifdef VELT_X86
  if (simd == Simd::kAvx2) i = MixRowAvx2(h0, h1, y, n, out);
#else
  (void)simd;
#endif
  // A sum is at most 2048 x 255 = 522240, and weighted again it stays below 2^31.
  for (; i < n; ++i) out[i] = Bilinear(h0[i], h1[i], y);
}

}  // namespace velt::prep
