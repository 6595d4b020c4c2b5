/*
 * Checks how decoded pictures become separate red and green samples, at the level of one pixel,
 * one row and a whole box. Fixed examples pin YcbcrRg, which then serves as the reference for the
 * row kernels. PixelRG, which calls YcbcrRg for YCbCr pictures, is the reference for BoxPlanes,
 * and the output of BoxPlanes is in turn the reference for RowRg. So an error in YcbcrRg itself
 * shows in the example tests, not in the comparisons built on it. The tests share no state and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "prep/prep_internal.h"
#include "testing/random_picture.h"

namespace velt::prep {
namespace {

// The red and green of pixel (x, y) computed directly from the definition.
RG PixelRG(const Picture& p, int64_t x, int64_t y) {
  const uint8_t* row = p.plane[0] + y * p.stride[0];
  switch (p.kind) {
    case Picture::Kind::kGray:
      return RG{row[x], row[x]};
    case Picture::Kind::kYCbCr: {
      // Integer division finds the chroma block that holds the pixel. Both chroma planes are read
      // at the same index, so they must share stride[1].
      int64_t c = (y / p.vs) * p.stride[1] + x / p.hs;
      return YcbcrRg(row[x], p.plane[1][c], p.plane[2][c]);
    }
    case Picture::Kind::kRGB:
      return RG{row[3 * x], row[3 * x + 1]};
    case Picture::Kind::kCMYK: {
      const uint8_t* px = row + 4 * x;
      // Multiplying by 257 widens a byte to 16 bits exactly (255 becomes 65535), so full black
      // leaves w = 0. The products below reach at most 65535 * 65535, which still fits 32 unsigned
      // bits.
      uint32_t w = 65535 - 257u * px[3];
      return RG{static_cast<uint8_t>(((65535 - 257u * px[0]) * w / 65535) >> 8),
                static_cast<uint8_t>(((65535 - 257u * px[1]) * w / 65535) >> 8)};
    }
  }
  return {};
}

// The AVX2 kernels are listed only where the processor has them, since their instructions would
// fault elsewhere. Without AVX2, the tests that loop over this list cover the portable kernels
// alone.
std::vector<Simd> SimdChoices() {
  std::vector<Simd> out = {Simd::kPortable};
  if (DetectSimd() == Simd::kAvx2) out.push_back(Simd::kAvx2);
  return out;
}

// The cases include both clamps: (0, 0, 0) would give a red of about -179, held at 0, and (255,
// 255, 255) a red above 255, held at 255.
TEST(YcbcrRGTest, Examples) {
  struct {
    uint8_t y, cb, cr;
    RG want;
  } cases[] = {
      {100, 50, 200, {201, 75}},
      {0, 0, 0, {0, 135}},
      {255, 255, 255, {255, 121}},
      {76, 85, 255, {254, 0}},
  };
  for (const auto& c : cases) {
    RG got = YcbcrRg(c.y, c.cb, c.cr);
    EXPECT_EQ(got, c.want) << int{c.y} << "," << int{c.cb} << "," << int{c.cr} << ": got "
                           << int{got.red} << "," << int{got.green};
  }
}

// At chroma 128 both colour offsets are zero, so any rounding bias in the fixed-point sum would
// show as a difference from luma.
TEST(YcbcrRGTest, NeutralChromaGivesLuma) {
  for (int y = 0; y < 256; ++y) {
    EXPECT_EQ(YcbcrRg(static_cast<uint8_t>(y), 128, 128), (RG{uint8_t(y), uint8_t(y)})) << y;
  }
}

// Every (Y, Cb, Cr) through the row kernels, against the one-pixel form.
TEST(YcbcrRowTest, EveryInputMatchesOnePixelConversion) {
  // One row holds every pair of luma (low byte of i) and cr (high byte): i = 0x1234 gives luma
  // 0x34 and cr 0x12. The loop over b adds every cb, 2^24 triples in all.
  const int64_t n = 65536;
  std::vector<uint8_t> luma(n), cb(n), cr(n), red(n), green(n);
  for (int64_t i = 0; i < n; ++i) {
    luma[i] = static_cast<uint8_t>(i);
    cr[i] = static_cast<uint8_t>(i >> 8);
  }
  for (Simd simd : SimdChoices()) {
    // Mismatches are counted and checked once per kernel choice, which avoids millions of separate
    // assertions.
    int64_t wrong = 0;
    for (int b = 0; b < 256; ++b) {
      std::memset(cb.data(), b, n);
      YcbcrRowRg(luma.data(), cb.data(), cr.data(), 0, n, 0, red.data(), green.data(), simd);
      for (int64_t i = 0; i < n; ++i) {
        RG want = YcbcrRg(luma[i], cb[i], cr[i]);
        wrong += red[i] != want.red || green[i] != want.green;
      }
    }
    EXPECT_EQ(wrong, 0) << "simd " << int(simd);
  }
}

// With half-width chroma, pixel x takes chroma x >> 1, from any first column
// and for any length (odd starts, short rows, vector tails).
TEST(YcbcrRowTest, HalfWidthChromaFromAnyColumn) {
  std::mt19937 rng(7);
  std::vector<uint8_t> luma(300), cb(150), cr(150);
  for (auto* v : {&luma, &cb, &cr}) {
    for (uint8_t& b : *v) b = static_cast<uint8_t>(rng());
  }
  for (Simd simd : SimdChoices()) {
    for (int64_t x0 : {0, 1, 2, 31, 33}) {
      for (int64_t n : {0, 1, 2, 15, 31, 32, 33, 64, 65, 200}) {
        // The extra last byte is a guard: a kernel that stores whole vectors past n would
        // overwrite 0xEE. It also keeps the buffers non-empty for n = 0.
        std::vector<uint8_t> red(n + 1, 0xEE), green(n + 1, 0xEE);
        YcbcrRowRg(luma.data(), cb.data(), cr.data(), x0, n, 1, red.data(), green.data(), simd);
        for (int64_t i = 0; i < n; ++i) {
          RG want = YcbcrRg(luma[x0 + i], cb[(x0 + i) >> 1], cr[(x0 + i) >> 1]);
          ASSERT_EQ(red[i], want.red) << int(simd) << " x0 " << x0 << " n " << n << " i " << i;
          ASSERT_EQ(green[i], want.green) << int(simd) << " x0 " << x0 << " n " << n << " i " << i;
        }
        EXPECT_EQ(red[n], 0xEE) << "wrote past the row";
        EXPECT_EQ(green[n], 0xEE) << "wrote past the row";
      }
    }
  }
}

// The shift follows hs alone, while vs only decides whether the layout is accepted: 1x2 gives 0,
// but 1x4 gives nothing.
TEST(ChromaShiftTest, Layouts) {
  struct {
    int hs, vs;
    std::optional<int> want;
  } cases[] = {
      {1, 1, 0},
      {2, 1, 1},
      {2, 2, 1},
      {1, 2, 0},
      {4, 1, std::nullopt},
      {4, 2, std::nullopt},
      {1, 4, std::nullopt},
      {3, 1, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ChromaShift(c.hs, c.vs), c.want) << c.hs << "x" << c.vs;
}

// Pixel (5, 3) takes its chroma from the block it lies in: column 2, row 1
// at 4:2:0; column 1, row 3 at 4:1:1.
TEST(PlanesTest, ChromaOfItsBlock) {
  struct {
    int hs, vs;
    int64_t col, row;
  } cases[] = {{2, 2, 2, 1}, {4, 1, 1, 3}};
  for (const auto& c : cases) {
    Picture p = RandomPicture(Picture::Kind::kYCbCr, 8, 6, c.hs, c.vs, 1);
    // Distinct chroma everywhere, so a wrong sample shows.
    uint8_t* cb = p.storage.data() + (p.plane[1] - p.storage.data());
    // The writable pointer is rebuilt from the plane's offset in storage, so this relies on the
    // planes pointing into p.storage.
    uint8_t* cr = p.storage.data() + (p.plane[2] - p.storage.data());
    // The row count rounds up, giving 3 chroma rows for vs = 2 and 6 for vs = 1. As 7 and 11 are
    // odd, the values modulo 256 repeat only after 256 samples.
    for (int64_t i = 0; i < p.stride[1] * ((6 + c.vs - 1) / c.vs); ++i) {
      cb[i] = static_cast<uint8_t>(7 * i);
      cr[i] = static_cast<uint8_t>(255 - 11 * i);
    }
    PlanePair got = BoxPlanes(p, Box{0, 0, 8, 6});
    int64_t ci = c.row * p.stride[1] + c.col;
    RG want = YcbcrRg(p.plane[0][3 * p.stride[0] + 5], p.plane[1][ci], p.plane[2][ci]);
    // BoxPlanes packs its rows to the box width, so pixel (5, 3) is at 3 * 8 + 5 = 29 whatever the
    // picture's stride.
    EXPECT_EQ(got.red[3 * 8 + 5], want.red) << c.hs << "x" << c.vs;
    EXPECT_EQ(got.green[3 * 8 + 5], want.green) << c.hs << "x" << c.vs;
  }
}

// Every kind and layout, over boxes that start anywhere, equals the
// definition pixel by pixel; RowRg gives each row of it with either kernel.
TEST(PlanesTest, EveryKindMatchesDefinition) {
  struct Layout {
    Picture::Kind kind;
    int hs, vs;
  } layouts[] = {
      {Picture::Kind::kGray, 1, 1},  {Picture::Kind::kYCbCr, 1, 1}, {Picture::Kind::kYCbCr, 2, 1},
      {Picture::Kind::kYCbCr, 2, 2}, {Picture::Kind::kYCbCr, 1, 2}, {Picture::Kind::kYCbCr, 4, 1},
      {Picture::Kind::kYCbCr, 4, 2}, {Picture::Kind::kRGB, 1, 1},   {Picture::Kind::kCMYK, 1, 1},
  };
  // The odd 77 x 41 size leaves partial chroma blocks at the right and bottom edges. The boxes
  // cover odd starts, a single pixel, no rows and no columns.
  const Box boxes[] = {{0, 0, 77, 41}, {3, 5, 70, 40}, {1, 1, 2, 2}, {0, 0, 77, 0}, {5, 7, 5, 30}};
  uint32_t seed = 10;
  for (const Layout& l : layouts) {
    Picture p = RandomPicture(l.kind, 77, 41, l.hs, l.vs, seed++);
    for (const Box& box : boxes) {
      const int64_t w = box.x1 - box.x0, h = box.y1 - box.y0;
      PlanePair got = BoxPlanes(p, box);
      // The sizes are asserted first because the loops below index the planes without bounds
      // checks.
      ASSERT_EQ(got.red.size(), size_t(w * h));
      ASSERT_EQ(got.green.size(), size_t(w * h));
      for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
          RG want = PixelRG(p, box.x0 + x, box.y0 + y);
          ASSERT_EQ(got.red[y * w + x], want.red) << int(l.kind) << " " << l.hs << "x" << l.vs;
          ASSERT_EQ(got.green[y * w + x], want.green) << int(l.kind) << " " << l.hs << "x" << l.vs;
        }
      }
      for (Simd simd : SimdChoices()) {
        std::vector<uint8_t> red(w), green(w);
        for (int64_t y = 0; y < h; ++y) {
          // RowRg takes a row of the picture, not of the box, hence the added box.y0; its output
          // starts at the box's first column.
          RowRg(p, box, box.y0 + y, red.data(), green.data(), simd);
          ASSERT_TRUE(std::equal(red.begin(), red.end(), got.red.begin() + y * w));
          ASSERT_TRUE(std::equal(green.begin(), green.end(), got.green.begin() + y * w));
        }
      }
    }
  }
}

TEST(PlanesTest, GrayGivesTwoIdenticalPlanes) {
  Picture p = RandomPicture(Picture::Kind::kGray, 20, 10, 1, 1, 3);
  PlanePair got = BoxPlanes(p, Box{2, 1, 19, 9});
  EXPECT_EQ(got.red, got.green);
  EXPECT_EQ(got.red[0], p.plane[0][p.stride[0] + 2]);
  // Box ends are exclusive, so the last sample is pixel (18, 8).
  EXPECT_EQ(got.red.back(), p.plane[0][8 * p.stride[0] + 18]);
}

// Yellow does not enter the result. For (100, 50, 0, 20), red is 39835 * 60395 / 65535 = 36710,
// whose high byte is 143.
TEST(PlanesTest, CmykInkToRedGreen) {
  struct {
    uint8_t c, m, y, k;
    RG want;
  } cases[] = {
      {0, 0, 0, 0, {255, 255}},
      {0, 0, 0, 255, {0, 0}},
      {100, 50, 0, 20, {143, 189}},
      {255, 0, 255, 0, {0, 255}},
  };
  for (const auto& c : cases) {
    Picture p;
    p.kind = Picture::Kind::kCMYK;
    p.width = p.height = 1;
    p.storage = {c.c, c.m, c.y, c.k};
    // The pointer is taken after storage is filled, since the assignment may reallocate the
    // buffer.
    p.plane[0] = p.storage.data();
    p.stride[0] = 4;
    PlanePair got = BoxPlanes(p, Box{0, 0, 1, 1});
    EXPECT_EQ(got.red[0], c.want.red) << int{c.c} << "," << int{c.m} << "," << int{c.k};
    EXPECT_EQ(got.green[0], c.want.green) << int{c.c} << "," << int{c.m} << "," << int{c.k};
  }
}

TEST(PlanesTest, RgbTakesRedAndGreen) {
  Picture p;
  p.kind = Picture::Kind::kRGB;
  p.width = 2;
  p.height = 1;
  p.storage = {10, 20, 30, 40, 50, 60};
  p.plane[0] = p.storage.data();
  p.stride[0] = 6;
  PlanePair got = BoxPlanes(p, Box{0, 0, 2, 1});
  EXPECT_EQ(got.red, (std::vector<uint8_t>{10, 40}));
  EXPECT_EQ(got.green, (std::vector<uint8_t>{20, 50}));
}

}  // namespace
}  // namespace velt::prep
