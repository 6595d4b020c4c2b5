// libjpeg's RGB output of a YCbCr picture at chosen columns of one row,
// computed from the decoder's raw component planes: its smooth ("fancy")
// chroma upsampling and its fixed-point YCbCr -> RGB conversion, byte for
// byte, but only for the samples asked for. Internal to prep. A YccColumns
// is immutable once made; Row may run on several threads at once.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "prep/prep_internal.h"

namespace velt::prep {

// The slack, in bytes, that every plane row handed to YccColumns::Row must
// have readable past its last sample: whole vectors are loaded.
inline constexpr int64_t kYccRowSlack = 32;

class YccColumns {
 public:
  // The sampler of `columns` (each in [0, width), in any order; the vector
  // kernel takes 8 at a time that lie within 16 columns) of a
  // picture `width` columns wide whose chroma planes have one sample per hs
  // luma columns and per vs luma rows (hs, vs 1 or 2), chroma_width =
  // ceil(width / hs) columns. Chroma is upsampled as libjpeg does it:
  //  - the chroma row of picture row y is k = y / vs; with vs = 2 its other
  //    row is k - 1 for an even y and k + 1 for an odd one (the row's own
  //    edge row outside the plane), with weights 3 and 1;
  //  - likewise across with hs = 2: chroma column i = x / 2, other column
  //    i - 1 for an even x, i + 1 for an odd one;
  //  - the sums are rounded as libjpeg's filters round them: h2v2 (3 (3 a +
  //    b) + (3 c + d) + 8 or 7 for an even or odd x) >> 4, h2v1 (3 a + c + 1
  //    or 2) >> 2, h1v2 (3 a + b + 1 or 2 for an even or odd y) >> 2.
  // Then R = Y + round(1.402 e_r), G = Y + ((-22554 e_b - 46802 e_r +
  // 32768) >> 16), B = Y + round(1.772 e_b) in libjpeg's 16-bit fixed point
  // (e = chroma - 128), each clamped to 0 ... 255.
  // REQUIRES: chroma_width >= 3 when hs = 2 (libjpeg repeats the samples
  // of narrower planes instead).
  YccColumns(std::span<const int64_t> columns, int64_t width, int hs, int vs, Simd simd);

  // Picture row y's red, green and blue at the columns, columns.size()
  // bytes each. luma is the luma plane's row y; cb_near and cr_near the
  // chroma row k = y / vs, cb_far and cr_far its other row (the near row
  // itself with vs = 1 or at the plane's edge). Every row readable
  // kYccRowSlack bytes past its samples.
  void Row(int64_t y, const uint8_t* luma, const uint8_t* cb_near, const uint8_t* cb_far,
           const uint8_t* cr_near, const uint8_t* cr_far, uint8_t* red, uint8_t* green,
           uint8_t* blue) const;

  // The vector kernel's table of 16 columns (two groups of 8, each read
  // from one 16-byte window of luma and of chroma) and the rows of one
  // call: named here for the kernels in ycc_columns.cc.
  struct Block {
    int32_t luma_base[2] = {0, 0}, chroma_base[2] = {0, 0};
    uint8_t luma_pick[32] = {};    // per group: window offsets of its 8 luma samples
    uint8_t chroma_pick[32] = {};  // per group: 8 near chroma columns, then 8 other ones
    int16_t bias[16] = {};         // the rounding of each column's filter
    bool fits = false;             // every offset inside its 16-byte window
  };
  struct RowPointers {
    const uint8_t *luma, *cb_near, *cb_far, *cr_near, *cr_far;
    uint8_t *red, *green, *blue;
  };

 private:
  // Columns [from, to) one at a time.
  void Columns(const RowPointers& p, size_t from, size_t to, int16_t row_bias) const;

  std::vector<int64_t> columns_;
  std::vector<int32_t> chroma_, other_;  // per column: near and other chroma column
  std::vector<int16_t> bias_;            // per column: the rounding before >> 4
  std::vector<Block> blocks_;            // whole blocks of 16 columns (AVX2 only)
  int vs_ = 1, hs_ = 1;
  Simd simd_ = Simd::kPortable;
};

}  // namespace velt::prep
