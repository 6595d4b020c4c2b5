// libjpeg's smooth upsampling and YCbCr -> RGB conversion at chosen columns,
// plain and AVX2 (the same bytes). Immutable tables; Row has no side
// effects but on its outputs.
#include "prep/ycc_columns.h"

#include <algorithm>

#include "prep/simd.h"

namespace velt::prep {
namespace {

// Every filter in one form: the near and the other sample of each axis
// weigh 3 and 1 (an axis without subsampling uses the near sample as its
// other one, which weighs it 4), and the sum of 16 parts is rounded by the
// bias and shifted.
inline int32_t Upsampled(const uint8_t* near_row, const uint8_t* far_row, int32_t i, int32_t o,
                         int32_t bias) {
  const int32_t near_sum = 3 * near_row[i] + far_row[i];
  const int32_t other_sum = 3 * near_row[o] + far_row[o];
  return (3 * near_sum + other_sum + bias) >> 4;
}

inline uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// libjpeg's tables, as arithmetic: ONE_HALF = 32768 and the FIX()ed factors
// 91881 (1.402), 116130 (1.772), 22554 (0.34414) and 46802 (0.71414).
inline void Convert(int32_t y, int32_t cb, int32_t cr, uint8_t* r, uint8_t* g, uint8_t* b) {
  const int32_t er = cr - 128, eb = cb - 128;
  *r = Clamp255(y + ((91881 * er + 32768) >> 16));
  *g = Clamp255(y + ((-22554 * eb + 32768 - 46802 * er) >> 16));
  *b = Clamp255(y + ((116130 * eb + 32768) >> 16));
}

// The bias of a column's filter, before the row's own (h1v2).
int16_t ColumnBias(int hs, int vs, int64_t x) {
  if (hs == 1) return 0;
  const bool even = (x & 1) == 0;
  if (vs == 2) return even ? 8 : 7;  // h2v2
  return even ? 4 : 8;               // h2v1: (.. + 1 or 2) >> 2, times 4
}

#ifdef VELT_X86
VELT_AVX2_INLINE __m256i Load2(const uint8_t* row, const int32_t base[2]) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base[0]))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base[1])), 1);
}

VELT_AVX2_INLINE __m256i Times3(__m256i v) { return _mm256_add_epi16(v, _mm256_slli_epi16(v, 1)); }

// The upsampled chroma of a block's 16 columns less 128, 16-bit lanes in
// column order (each 128-bit lane one group). Each near sample beside its
// far one, so that one multiply-add (vpmaddubsw by 3 and 1) gives 3 near +
// far; bias holds the rounding less 128 << 4.
VELT_AVX2_INLINE __m256i CentredChromaOf(const uint8_t* near_row, const uint8_t* far_row,
                                         const YccColumns::Block& b, __m256i pick, __m256i bias) {
  const __m256i three_one = _mm256_set1_epi16(0x0103);  // bytes 3, 1
  const __m256i n = _mm256_shuffle_epi8(Load2(near_row, b.chroma_base), pick);
  const __m256i f = _mm256_shuffle_epi8(Load2(far_row, b.chroma_base), pick);
  const __m256i near_sum = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(n, f), three_one);
  const __m256i other_sum = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(n, f), three_one);
  return _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(Times3(near_sum), other_sum), bias),
                           4);
}

// (k e + 32768) >> 16 for a 16-bit factor k, from the product's two halves:
// with k e = 65536 hi + lo, the rounding carries exactly when lo >= 32768.
VELT_AVX2_INLINE __m256i RoundedProduct(__m256i e, __m256i k) {
  return _mm256_add_epi16(_mm256_mulhi_epi16(e, k),
                          _mm256_srli_epi16(_mm256_mullo_epi16(e, k), 15));
}

// Convert for 16 pixels in 16-bit lanes, the factors split so that each
// part fits 16 bits: 91881 = 65536 + 26345, 116130 = 131072 - 14942 and
// -46802 = -65536 + 18734; a whole multiple of 65536 passes the shift whole.
VELT_AVX2 void BlockAvx2(const YccColumns::Block& b, const YccColumns::RowPointers& p, size_t k,
                         int16_t row_bias16) {
  const uint8_t* luma = p.luma;
  uint8_t* red = p.red + k;
  uint8_t* green = p.green + k;
  uint8_t* blue = p.blue + k;
  const __m256i row_bias = _mm256_set1_epi16(row_bias16);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i luma_pick = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.luma_pick));
  const __m256i chroma_pick = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.chroma_pick));
  const __m256i bias =
      _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.bias)),
                       _mm256_sub_epi16(row_bias, _mm256_set1_epi16(128 << 4)));
  const __m256i y =
      _mm256_unpacklo_epi8(_mm256_shuffle_epi8(Load2(luma, b.luma_base), luma_pick), zero);
  const __m256i eb = CentredChromaOf(p.cb_near, p.cb_far, b, chroma_pick, bias);
  const __m256i er = CentredChromaOf(p.cr_near, p.cr_far, b, chroma_pick, bias);

  const __m256i r =
      _mm256_add_epi16(y, _mm256_add_epi16(er, RoundedProduct(er, _mm256_set1_epi16(26345))));
  const __m256i bl = _mm256_add_epi16(
      y, _mm256_add_epi16(_mm256_slli_epi16(eb, 1), RoundedProduct(eb, _mm256_set1_epi16(-14942))));
  const __m256i kGreen = _mm256_set1_epi32((0xFFFF & -22554) << 16 | 18734);  // pairs (er, eb)
  const __m256i half = _mm256_set1_epi32(32768);
  const __m256i g0 = _mm256_srai_epi32(
      _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(er, eb), kGreen), half), 16);
  const __m256i g1 = _mm256_srai_epi32(
      _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(er, eb), kGreen), half), 16);
  const __m256i g = _mm256_add_epi16(y, _mm256_sub_epi16(_mm256_packs_epi32(g0, g1), er));

  // Per lane: 8 red then 8 green bytes; lanes to column order.
  const __m256i rg = _mm256_permute4x64_epi64(_mm256_packus_epi16(r, g), 0xD8);
  const __m256i bb = _mm256_permute4x64_epi64(_mm256_packus_epi16(bl, bl), 0xD8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(red), _mm256_castsi256_si128(rg));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(green), _mm256_extracti128_si256(rg, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(blue), _mm256_castsi256_si128(bb));
}
#endif

}  // namespace

YccColumns::YccColumns(std::span<const int64_t> columns, int64_t width, int hs, int vs, Simd simd)
    : columns_(columns.begin(), columns.end()), vs_(vs), hs_(hs), simd_(simd) {
  const int64_t chroma_width = (width + hs - 1) / hs;
  const size_t n = columns_.size();
  chroma_.resize(n);
  other_.resize(n);
  bias_.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const int64_t x = columns_[k];
    const int64_t i = x / hs;
    int64_t o = i;
    if (hs == 2) o = (x & 1) == 0 ? std::max<int64_t>(i - 1, 0) : std::min(i + 1, chroma_width - 1);
    chroma_[k] = static_cast<int32_t>(i);
    other_[k] = static_cast<int32_t>(o);
    bias_[k] = ColumnBias(hs, vs, x);
  }
  if (simd_ != Simd::kAvx2) return;
  blocks_.resize(n / 16);
  for (size_t bi = 0; bi < blocks_.size(); ++bi) {
    Block& b = blocks_[bi];
    b.fits = true;
    for (int g = 0; g < 2; ++g) {
      const size_t first = bi * 16 + static_cast<size_t>(g) * 8;
      int64_t luma_base = columns_[first], chroma_base = chroma_[first];
      for (size_t k = first; k < first + 8; ++k) {
        luma_base = std::min(luma_base, columns_[k]);
        chroma_base = std::min<int64_t>({chroma_base, chroma_[k], other_[k]});
      }
      b.luma_base[g] = static_cast<int32_t>(luma_base);
      b.chroma_base[g] = static_cast<int32_t>(chroma_base);
      for (int k = 0; k < 8; ++k) {
        const int64_t lo = columns_[first + k] - luma_base;
        const int64_t co = chroma_[first + k] - chroma_base;
        const int64_t oo = other_[first + k] - chroma_base;
        if (lo > 15 || co > 15 || oo > 15) b.fits = false;
        b.luma_pick[g * 16 + k] = static_cast<uint8_t>(lo & 15);
        b.luma_pick[g * 16 + 8 + k] = 0x80;  // zero
        b.chroma_pick[g * 16 + k] = static_cast<uint8_t>(co & 15);
        b.chroma_pick[g * 16 + 8 + k] = static_cast<uint8_t>(oo & 15);
        b.bias[g * 8 + k] = bias_[first + k];
      }
    }
  }
}

void YccColumns::Row(int64_t y, const uint8_t* luma, const uint8_t* cb_near, const uint8_t* cb_far,
                     const uint8_t* cr_near, const uint8_t* cr_far, uint8_t* red, uint8_t* green,
                     uint8_t* blue) const {
  // h1v2 rounds by the row: 1 with the row above, 2 with the one below.
  const int16_t row_bias = static_cast<int16_t>(hs_ == 1 && vs_ == 2 ? ((y & 1) == 0 ? 4 : 8) : 0);
  const RowPointers p{luma, cb_near, cb_far, cr_near, cr_far, red, green, blue};
  size_t k = 0;
#ifdef VELT_X86
  if (simd_ == Simd::kAvx2) {
    for (size_t bi = 0; bi < blocks_.size(); ++bi, k += 16) {
      if (blocks_[bi].fits) {
        BlockAvx2(blocks_[bi], p, k, row_bias);
      } else {
        Columns(p, k, k + 16, row_bias);
      }
    }
  }
#endif
  Columns(p, k, columns_.size(), row_bias);
}

void YccColumns::Columns(const RowPointers& p, size_t from, size_t to, int16_t row_bias) const {
  for (size_t k = from; k < to; ++k) {
    const int32_t bias = bias_[k] + row_bias;
    const int32_t cb = Upsampled(p.cb_near, p.cb_far, chroma_[k], other_[k], bias);
    const int32_t cr = Upsampled(p.cr_near, p.cr_far, chroma_[k], other_[k], bias);
    Convert(p.luma[columns_[k]], cb, cr, p.red + k, p.green + k, p.blue + k);
  }
}

}  // namespace velt::prep
