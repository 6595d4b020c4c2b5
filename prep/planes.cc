// The red and green planes of a decoded picture: the JFIF conversion of
// YCbCr pixels, the row kernels that apply it (plain and AVX2), and the
// per-kind row reader that BoxPlanes and FrameResizer share. Pure functions.
#include <algorithm>
#include <cstring>

#include "prep/prep_internal.h"
#include "prep/simd.h"

namespace velt::prep {
namespace {

// The byte of a 16.16 fixed-point value: v >> 16 when 0 <= v < 2^24, else
// 0 for negative values and 255 for large ones.
uint8_t FixedByte(int32_t v) {
  if ((static_cast<uint32_t>(v) & 0xFF000000u) == 0) return static_cast<uint8_t>(v >> 16);
  return v < 0 ? 0 : 255;
}

// The same conversion as YcbcrRg, split so that every product fits 16-bit
// operands: 65793 Y + 91881 e = 65536 (Y + e) + (257 Y + 26345 e), and
// -46802 e = -65536 e + 18734 e. The 65536 multiples pass the shift whole,
// so (v >> 16) is the small sum plus the shifted remainder, exactly.
inline RG YcbcrRgSplit(int32_t y, int32_t cb, int32_t cr) {
  const int32_t e = cr - 128, db = cb - 128;
  int32_t red = y + e + ((257 * y + 26345 * e) >> 16);
  int32_t green = y - e + ((257 * y + 18734 * e - 22554 * db) >> 16);
  return RG{static_cast<uint8_t>(std::clamp(red, 0, 255)),
            static_cast<uint8_t>(std::clamp(green, 0, 255))};
}

// Red and green of n pixels with one chroma sample each, in fixed blocks of
// 16 so that compilers vectorise the loop without run-time checks.
void YcbcrRowFull(const uint8_t* __restrict luma, const uint8_t* __restrict cb,
                  const uint8_t* __restrict cr, int64_t n, uint8_t* __restrict red,
                  uint8_t* __restrict green) {
  int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    for (int k = 0; k < 16; ++k) {
      RG rg = YcbcrRgSplit(luma[i + k], cb[i + k], cr[i + k]);
      red[i + k] = rg.red;
      green[i + k] = rg.green;
    }
  }
  for (; i < n; ++i) {
    RG rg = YcbcrRgSplit(luma[i], cb[i], cr[i]);
    red[i] = rg.red;
    green[i] = rg.green;
  }
}

// Each of n samples twice.
inline void Widen(const uint8_t* __restrict in, int64_t n, uint8_t* __restrict out) {
  for (int64_t c = 0; c < n; ++c) out[2 * c] = out[2 * c + 1] = in[c];
}

// luma, cb and cr point at the first pixel and its chroma sample; with
// kShift = 1 that pixel is even, so chroma advances one per two pixels.
template <int kShift>
void YcbcrRowPortable(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int64_t n,
                      uint8_t* red, uint8_t* green) {
  if constexpr (kShift == 0) {
    YcbcrRowFull(luma, cb, cr, n, red, green);
  } else {
    // Chroma is widened to one sample per pixel a chunk at a time.
    constexpr int64_t kChunk = 256;
    uint8_t wide_cb[kChunk], wide_cr[kChunk];
    for (int64_t i = 0; i < n; i += kChunk) {
      const int64_t m = std::min(kChunk, n - i);
      if (m == kChunk) {  // a constant count, which compilers vectorise
        Widen(cb + i / 2, kChunk / 2, wide_cb);
        Widen(cr + i / 2, kChunk / 2, wide_cr);
      } else {
        Widen(cb + i / 2, (m + 1) / 2, wide_cb);
        Widen(cr + i / 2, (m + 1) / 2, wide_cr);
      }
      YcbcrRowFull(luma + i, wide_cb, wide_cr, m, red + i, green + i);
    }
  }
}

#ifdef VELT_X86
// The vector kernel works in 16-bit lanes. With T = 26345 e for red and
// T = 18734 e - 22554 db for green, split as T = 65536 Th + Tl (0 <= Tl <
// 65536), the shifted sum of YcbcrRgSplit is Th plus the carry of the 16-bit
// sum Tl + 257 Y; 257 Y is the luma byte in both bytes of a lane. The carry
// is found with a signed compare on Tl - 32768 (Tl ^ 0x8000): the sum wraps
// below it exactly when it carries.
struct ChromaTerms {
  __m256i red_base, red_low;      // e + Th, Tl ^ 0x8000 of red
  __m256i green_base, green_low;  // Th - e, Tl ^ 0x8000 of green
};

// The terms of 16 chroma samples, e = cr - 128 and db = cb - 128 as 16-bit
// lanes, in their own order.
VELT_AVX2_INLINE ChromaTerms ChromaTermsOf(__m256i e, __m256i db) {
  const __m256i flip = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
  const __m256i kRed = _mm256_set1_epi16(26345);
  const __m256i kGreen = _mm256_set1_epi32((0xFFFF & -22554) << 16 | 18734);  // pairs (e, db)
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  ChromaTerms t;
  t.red_base = _mm256_add_epi16(e, _mm256_mulhi_epi16(e, kRed));
  t.red_low = _mm256_xor_si256(_mm256_mullo_epi16(e, kRed), flip);
  // The pairs of one 128-bit lane come back to its order when packed.
  __m256i g0 = _mm256_madd_epi16(_mm256_unpacklo_epi16(e, db), kGreen);
  __m256i g1 = _mm256_madd_epi16(_mm256_unpackhi_epi16(e, db), kGreen);
  __m256i high = _mm256_packs_epi32(_mm256_srai_epi32(g0, 16), _mm256_srai_epi32(g1, 16));
  __m256i low = _mm256_packus_epi32(_mm256_and_si256(g0, low16), _mm256_and_si256(g1, low16));
  t.green_base = _mm256_sub_epi16(high, e);
  t.green_low = _mm256_xor_si256(low, flip);
  return t;
}

// base + Y + carry of (low ^ 0x8000) + 257 Y, for 16 pixels; twice holds
// 257 Y, y holds Y.
VELT_AVX2_INLINE __m256i WithCarry(__m256i base, __m256i low, __m256i y, __m256i twice) {
  __m256i carry = _mm256_cmpgt_epi16(low, _mm256_add_epi16(low, twice));  // -1 or 0
  return _mm256_sub_epi16(_mm256_add_epi16(base, y), carry);
}

// 32 pixels from their luma bytes and the terms of their chroma, split as
// the byte unpacking splits pixels: "lo" terms for pixels 0-7 and 16-23,
// "hi" terms for 8-15 and 24-31.
VELT_AVX2_INLINE void Convert32(const uint8_t* luma, const ChromaTerms& lo, const ChromaTerms& hi,
                                uint8_t* red, uint8_t* green) {
  __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma));
  __m256i twice_lo = _mm256_unpacklo_epi8(y, y), twice_hi = _mm256_unpackhi_epi8(y, y);
  __m256i y_lo = _mm256_srli_epi16(twice_lo, 8), y_hi = _mm256_srli_epi16(twice_hi, 8);
  // packus clamps to 0 ... 255 and puts pixels back in order, lane by lane.
  __m256i r = _mm256_packus_epi16(WithCarry(lo.red_base, lo.red_low, y_lo, twice_lo),
                                  WithCarry(hi.red_base, hi.red_low, y_hi, twice_hi));
  __m256i g = _mm256_packus_epi16(WithCarry(lo.green_base, lo.green_low, y_lo, twice_lo),
                                  WithCarry(hi.green_base, hi.green_low, y_hi, twice_hi));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(red), r);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(green), g);
}

// Each 16-bit lane of v twice, split as convert32 wants: chroma sample c of
// a 128-bit lane serves pixels 2c and 2c + 1 of it.
VELT_AVX2_INLINE void Doubled(__m256i v, __m256i& lo, __m256i& hi) {
  lo = _mm256_unpacklo_epi16(v, v);
  hi = _mm256_unpackhi_epi16(v, v);
}

template <int kShift>
VELT_AVX2 void YcbcrRowAvx2(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int64_t n,
                            uint8_t* red, uint8_t* green) {
  const __m256i k128 = _mm256_set1_epi16(128);
  int64_t i = 0;
  for (; i + 32 <= n; i += 32) {
    ChromaTerms lo, hi;
    if constexpr (kShift == 0) {
      // One chroma sample per pixel, unpacked as the luma bytes are.
      const __m256i zero = _mm256_setzero_si256();
      __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cb + i));
      __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cr + i));
      lo = ChromaTermsOf(_mm256_sub_epi16(_mm256_unpacklo_epi8(c, zero), k128),
                         _mm256_sub_epi16(_mm256_unpacklo_epi8(b, zero), k128));
      hi = ChromaTermsOf(_mm256_sub_epi16(_mm256_unpackhi_epi8(c, zero), k128),
                         _mm256_sub_epi16(_mm256_unpackhi_epi8(b, zero), k128));
    } else {
      // 16 chroma samples, 0-7 in the low lane and 8-15 in the high one,
      // each doubled to the pixels of the unpacked luma.
      const auto* b16 = reinterpret_cast<const __m128i*>(cb + i / 2);
      const auto* c16 = reinterpret_cast<const __m128i*>(cr + i / 2);
      __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(b16));
      __m256i c = _mm256_cvtepu8_epi16(_mm_loadu_si128(c16));
      ChromaTerms t = ChromaTermsOf(_mm256_sub_epi16(c, k128), _mm256_sub_epi16(b, k128));
      Doubled(t.red_base, lo.red_base, hi.red_base);
      Doubled(t.red_low, lo.red_low, hi.red_low);
      Doubled(t.green_base, lo.green_base, hi.green_base);
      Doubled(t.green_low, lo.green_low, hi.green_low);
    }
    Convert32(luma + i, lo, hi, red + i, green + i);
  }
  for (; i < n; ++i) {
    RG rg = YcbcrRgSplit(luma[i], cb[i >> kShift], cr[i >> kShift]);
    red[i] = rg.red;
    green[i] = rg.green;
  }
}
#endif

// The per-pixel path: any subsampling, chroma index computed per pixel.
void YcbcrRowAnyLayout(const Picture& pic, const Box& box, int64_t y, uint8_t* red,
                       uint8_t* green) {
  const uint8_t* luma = pic.plane[0] + y * pic.stride[0];
  const int64_t chroma_row = (y / pic.vs) * pic.stride[1];
  for (int64_t x = box.x0; x < box.x1; ++x) {
    int64_t c = chroma_row + x / pic.hs;
    RG rg = YcbcrRg(luma[x], pic.plane[1][c], pic.plane[2][c]);
    red[x - box.x0] = rg.red;
    green[x - box.x0] = rg.green;
  }
}

void RgbRow(const Picture& pic, const Box& box, int64_t y, uint8_t* red, uint8_t* green) {
  const uint8_t* p = pic.plane[0] + y * pic.stride[0];
  for (int64_t x = box.x0; x < box.x1; ++x) {
    red[x - box.x0] = p[3 * x];
    green[x - box.x0] = p[3 * x + 1];
  }
}

void CmykRow(const Picture& pic, const Box& box, int64_t y, uint8_t* red, uint8_t* green) {
  const uint8_t* p = pic.plane[0] + y * pic.stride[0];
  for (int64_t x = box.x0; x < box.x1; ++x) {
    const uint8_t* px = p + 4 * x;
    red[x - box.x0] = CmykChannel(px[0], px[3]);
    green[x - box.x0] = CmykChannel(px[1], px[3]);
  }
}

}  // namespace

RG YcbcrRg(uint8_t y, uint8_t cb, uint8_t cr) {
  int32_t yy = int32_t{y} * 65793;
  int32_t r = yy + 91881 * (int32_t{cr} - 128);
  int32_t g = yy - 22554 * (int32_t{cb} - 128) - 46802 * (int32_t{cr} - 128);
  return RG{FixedByte(r), FixedByte(g)};
}

std::optional<int> ChromaShift(int hs, int vs) {
  if (vs != 1 && vs != 2) return std::nullopt;
  if (hs == 1) return 0;
  if (hs == 2) return 1;
  return std::nullopt;
}

Simd DetectSimd() {
#ifdef VELT_X86
  if (__builtin_cpu_supports("avx2")) return Simd::kAvx2;
#endif
  return Simd::kPortable;
}

void YcbcrRowRg(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int64_t x0, int64_t n,
                int shift, uint8_t* red, uint8_t* green, Simd simd) {
  if (n <= 0) return;
  if (shift == 1 && (x0 & 1)) {  // an odd first pixel shares its chroma with the one before
    RG rg = YcbcrRgSplit(luma[x0], cb[x0 >> 1], cr[x0 >> 1]);
    *red++ = rg.red;
    *green++ = rg.green;
    ++x0, --n;
  }
  luma += x0;
  cb += x0 >> shift;
  cr += x0 >> shift;
#ifdef VELT_X86
  if (simd == Simd::kAvx2) {
    if (shift == 0) {
      YcbcrRowAvx2<0>(luma, cb, cr, n, red, green);
    } else {
      YcbcrRowAvx2<1>(luma, cb, cr, n, red, green);
    }
    return;
  }
#endif
  (void)simd;
  if (shift == 0) {
    YcbcrRowPortable<0>(luma, cb, cr, n, red, green);
  } else {
    YcbcrRowPortable<1>(luma, cb, cr, n, red, green);
  }
}

void RowRg(const Picture& pic, const Box& box, int64_t y, uint8_t* red, uint8_t* green, Simd simd) {
  const int64_t n = box.x1 - box.x0;
  if (n <= 0) return;  // the planes of an empty box may have no storage at all
  switch (pic.kind) {
    case Picture::Kind::kGray: {
      const uint8_t* p = pic.plane[0] + y * pic.stride[0] + box.x0;
      std::memcpy(red, p, n);
      std::memcpy(green, p, n);
      return;
    }
    case Picture::Kind::kYCbCr: {
      std::optional<int> shift = ChromaShift(pic.hs, pic.vs);
      if (!shift) {
        YcbcrRowAnyLayout(pic, box, y, red, green);
        return;
      }
      const int64_t chroma_row = (y / pic.vs) * pic.stride[1];
      YcbcrRowRg(pic.plane[0] + y * pic.stride[0], pic.plane[1] + chroma_row,
                 pic.plane[2] + chroma_row, box.x0, n, *shift, red, green, simd);
      return;
    }
    case Picture::Kind::kRGB:
      RgbRow(pic, box, y, red, green);
      return;
    case Picture::Kind::kCMYK:
      CmykRow(pic, box, y, red, green);
      return;
  }
}

PlanePair BoxPlanes(const Picture& pic, const Box& box) {
  const int64_t w = box.x1 - box.x0, h = box.y1 - box.y0;
  PlanePair out;
  out.red.resize(w * h);
  out.green.resize(w * h);
  const Simd simd = DetectSimd();
  for (int64_t y = box.y0; y < box.y1; ++y) {
    RowRg(pic, box, y, out.red.data() + (y - box.y0) * w, out.green.data() + (y - box.y0) * w,
          simd);
  }
  return out;
}

}  // namespace velt::prep
