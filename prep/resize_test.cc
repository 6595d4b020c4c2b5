/*
 * Checks the box filter that scales 8-bit planes, from single weights up to whole pictures. The
 * clamp, the fixed-point windows of BoxCoefficients and the runs of BoxRuns are pinned first.
 * Resize is then held to values worked by hand, and after that serves as the reference:
 * ResizePlanes, ResizePlanesWith and ResizeInterleaved must match it byte for byte. A change to
 * the rounding therefore has to reach Resize and those other paths together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <span>

#include "prep/prep.h"
#include "prep/prep_internal.h"
#include "testing/random_picture.h"

namespace velt::prep {
namespace {

// A weight of 1.0 in the filter's fixed point, 2 to the power 22. The other weights below are
// fractions of it: 2097152 is a half and 1398101 is a third, rounded.
constexpr int32_t kOne = 4194304;

// The same seed gives the same bytes on every run, so a mismatch can be reproduced. Taking the low
// byte of each draw avoids the standard distributions, whose results differ between library
// implementations.
std::vector<uint8_t> RandomPlane(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// The extremes catch a narrowing done before the clamp: INT64_MAX cut to 32 bits is -1 and would
// give 0, and 256 cut to a byte is 0 as well.
TEST(Clip8Test, Clamps) {
  struct {
    int64_t v;
    uint8_t want;
  } cases[] = {{-1, 0}, {INT64_MIN, 0}, {0, 0}, {17, 17}, {255, 255}, {256, 255}, {INT64_MAX, 255}};
  for (const auto& c : cases) EXPECT_EQ(Clip8(c.v), c.want) << c.v;
}

TEST(BoxCoeffsTest, IdentityIsOneSampleOfFullWeight) {
  Coeffs c = BoxCoefficients(7, 7);
  ASSERT_EQ(c.starts.size(), 7u);
  for (int64_t i = 0; i < 7; ++i) {
    EXPECT_EQ(c.starts[i], i);
    EXPECT_EQ(c.weights[i], std::vector<int32_t>{kOne}) << i;
  }
}

TEST(BoxCoeffsTest, ThreeToTwo) {
  Coeffs c = BoxCoefficients(3, 2);
  EXPECT_EQ(c.starts, (std::vector<int64_t>{0, 2}));
  EXPECT_EQ(c.weights[0], (std::vector<int32_t>{2097152, 2097152}));
  EXPECT_EQ(c.weights[1], (std::vector<int32_t>{kOne}));
}

// Source sample 91's centre lies on the right edge of output 90's box; the
// in-box test computes t = 0.5000000000000027 and gives it weight 0, and
// output 91 starts after it.
TEST(BoxCoeffsTest, EdgeSampleDecidedByTheInBoxTest) {
  // The edge is 91 * 915 / 910 = 91.5, exactly the centre of sample 91. Replacing the
  // floating-point test with exact arithmetic would move this sample into output 90 and change the
  // result.
  Coeffs c = BoxCoefficients(915, 910);
  EXPECT_EQ(c.starts[90], 90);
  EXPECT_EQ(c.weights[90], (std::vector<int32_t>{kOne, 0}));
  EXPECT_EQ(c.starts[91], 92);
}

TEST(BoxCoeffsTest, WindowLengths) {
  // The lengths account for every source sample once: 810 * 2 + 100 * 3 = 1920, and 58 * 1 + 454 *
  // 2 = 966.
  struct {
    int64_t src, dst;
    std::map<size_t, int> want;  // window length -> how many
  } cases[] = {
      {1920, 910, {{2, 810}, {3, 100}}},
      {966, 512, {{1, 58}, {2, 454}}},
  };
  for (const auto& c : cases) {
    Coeffs coeffs = BoxCoefficients(c.src, c.dst);
    std::map<size_t, int> got;
    for (const auto& w : coeffs.weights) got[w.size()]++;
    EXPECT_EQ(got, c.want) << c.src << " -> " << c.dst;
  }
}

// Each output spans 640 / 910, about 0.703 of a sample, so some boxes contain no centre. Output 1
// covers roughly 0.703 to 1.407 and misses both 0.5 and 1.5, while output 2 reaches 1.5. Nothing
// is interpolated into the gaps.
TEST(BoxCoeffsTest, EnlargingLeavesEmptyWindows) {
  Coeffs c = BoxCoefficients(640, 910);
  for (int i : {1, 5, 8, 11, 15, 18, 21, 25, 28}) EXPECT_TRUE(c.weights[i].empty()) << i;
  for (int i : {0, 2, 3, 4, 6, 7, 9, 10}) EXPECT_EQ(c.weights[i], std::vector<int32_t>{kOne}) << i;
}

// Weights round to nearest, so they need not add up to exactly kOne: three of 1398101 make
// 4194303, and five of 838861 make 4194305.
TEST(BoxCoeffsTest, WeightsOfACount) {
  struct {
    int64_t src, dst;
    int32_t want;
  } cases[] = {{3, 1, 1398101}, {5, 1, 838861}, {6, 1, 699051}, {2, 1, 2097152}};
  for (const auto& c : cases) {
    Coeffs coeffs = BoxCoefficients(c.src, c.dst);
    EXPECT_EQ(coeffs.weights[0], std::vector<int32_t>(c.src, c.want)) << c.src;
  }
}

TEST(BoxCoeffsTest, EmptySourceGivesEmptyWindows) {
  Coeffs c = BoxCoefficients(0, 910);
  // The windows must exist even though they are empty; without this check the loop would pass on
  // an empty list.
  ASSERT_EQ(c.weights.size(), 910u);
  for (const auto& w : c.weights) EXPECT_TRUE(w.empty());
}

// Every window is zero weights, one run of equal weights, zero weights: the
// form the fast paths rely on.
TEST(BoxRunsTest, RunsReproduceEveryWindow) {
  for (int64_t src : {0,   1,   2,   3,    511,  512,  513,  640,  909,  910,
                      911, 915, 966, 1080, 1920, 2250, 4000, 6000, 8192, 65535}) {
    for (int64_t dst : {910, 512}) {
      Coeffs c = BoxCoefficients(src, dst);
      std::vector<BoxRun> runs = BoxRuns(src, dst);
      ASSERT_EQ(runs.size(), c.weights.size());
      for (size_t i = 0; i < runs.size(); ++i) {
        const BoxRun& r = runs[i];
        // A run of no samples may carry any weight, but one with samples needs a positive weight,
        // or the nonzero count below could not stand for its length.
        ASSERT_TRUE(r.n == 0 || r.w > 0) << src << " -> " << dst << " output " << i;
        int64_t nonzero = 0;
        for (size_t k = 0; k < c.weights[i].size(); ++k) {
          int64_t j = c.starts[i] + static_cast<int64_t>(k);
          // The run is half-open and indexed by source sample, not by position in the window. For
          // 915 to 910, output 90 has the window {kOne, 0}, so its run must cover sample 90 only.
          int32_t want = j >= r.first && j < r.first + r.n ? r.w : 0;
          ASSERT_EQ(c.weights[i][k], want) << src << " -> " << dst << " output " << i;
          nonzero += want != 0;
        }
        // The loop looks only at samples inside the window, so a run reaching beyond it would go
        // unnoticed there. Its nonzero count would then fall short of r.n.
        ASSERT_EQ(nonzero, r.n) << src << " -> " << dst << " output " << i
                                << ": run outside window";
      }
    }
  }
}

TEST(ResizeTest, IdentityReturnsTheSource) {
  std::vector<uint8_t> src = RandomPlane(7 * 5, 1);
  EXPECT_EQ(Resize(src, 7, 5, 7, 5), src);
}

// A half goes up: 10 and 13 average 11.5 and give 12. Each pair is tried as a row and as a column,
// so that both passes are held to the same rounding.
TEST(ResizeTest, HalvingRoundsHalfUp) {
  struct {
    uint8_t a, b, want;
  } cases[] = {{0, 1, 1}, {1, 2, 2}, {0, 0, 0}, {254, 255, 255}, {10, 13, 12}, {100, 200, 150}};
  for (const auto& c : cases) {
    EXPECT_EQ(Resize(std::vector<uint8_t>{c.a, c.b}, 2, 1, 1, 1), std::vector<uint8_t>{c.want})
        << int{c.a} << "," << int{c.b};
    EXPECT_EQ(Resize(std::vector<uint8_t>{c.a, c.b}, 1, 2, 1, 1), std::vector<uint8_t>{c.want})
        << int{c.a} << "," << int{c.b} << " vertical";
  }
}

// Each pass rounds: rows (1, 0) and (0, 0) give 1 after 1 -> 1, 0 -> 0 and
// then (1 + 0 + 1) >> 1, where the rounded mean of the four would be 0.
TEST(ResizeTest, HalvingBothAxesRoundsTwice) {
  EXPECT_EQ(Resize(std::vector<uint8_t>{1, 0, 0, 0}, 2, 2, 1, 1), std::vector<uint8_t>{1});
}

TEST(ResizeTest, ThreeToTwo) {
  EXPECT_EQ(Resize(std::vector<uint8_t>{10, 20, 30}, 3, 1, 2, 1), (std::vector<uint8_t>{15, 30}));
}

// Every size is at least 910 by 512, so no window is empty. The rounding has to absorb weights
// that don't sum to kOne: 255 * 4194303 / 4194304 is just under 255 and must not be truncated to
// 254.
TEST(ResizeTest, ConstantStaysConstantUnderReduction) {
  struct {
    int64_t w, h;
  } sizes[] = {{1920, 966}, {4000, 2250}, {911, 512}, {1000, 513}, {65535, 600}};
  for (const auto& s : sizes) {
    for (uint8_t v : {0, 1, 127, 128, 254, 255}) {
      std::vector<uint8_t> got = Resize(std::vector<uint8_t>(s.w * s.h, v), s.w, s.h, 910, 512);
      EXPECT_EQ(got, std::vector<uint8_t>(model::kPlaneBytes, v))
          << s.w << "x" << s.h << " of " << int{v};
    }
  }
}

TEST(ResizeTest, EnlargingLeavesZeroColumnsAndRows) {
  std::vector<uint8_t> got = Resize(std::vector<uint8_t>(640 * 360, 200), 640, 360, 910, 512);
  int64_t two_hundreds = std::count(got.begin(), got.end(), 200);
  int64_t zeros = std::count(got.begin(), got.end(), 0);
  // Of the 910 columns 640 receive a sample, and of the 512 rows 360 do. Only their crossings are
  // filled, 640 * 360 = 230400, which leaves 465920 - 230400 = 235520 zeros.
  EXPECT_EQ(two_hundreds, 230400);
  EXPECT_EQ(zeros, 235520);
  EXPECT_EQ(got[1], 0);  // column 1
  EXPECT_EQ(got[0], 200);
}

// One empty axis is enough to empty the picture, and the output still has its full size.
TEST(ResizeTest, EmptySourceGivesZeros) {
  std::vector<uint8_t> zeros(model::kPlaneBytes, 0);
  EXPECT_EQ(Resize({}, 0, 0, 910, 512), zeros);
  EXPECT_EQ(Resize({}, 0, 100, 910, 512), zeros);
  EXPECT_EQ(Resize({}, 100, 0, 910, 512), zeros);
}

// The fused path against the plain composition, for every kind, kernel and
// a spread of picture sizes and boxes.
TEST(ResizePlanesTest, EqualsResizeOfPlanes) {
  struct Layout {
    Picture::Kind kind;
    int hs, vs;
  } layouts[] = {
      {Picture::Kind::kYCbCr, 2, 2}, {Picture::Kind::kYCbCr, 1, 1}, {Picture::Kind::kYCbCr, 2, 1},
      {Picture::Kind::kYCbCr, 1, 2}, {Picture::Kind::kYCbCr, 4, 1}, {Picture::Kind::kYCbCr, 4, 2},
      {Picture::Kind::kGray, 1, 1},  {Picture::Kind::kRGB, 1, 1},   {Picture::Kind::kCMYK, 1, 1},
  };
  struct Size {
    int64_t w, h;
  } sizes[] = {{1, 1},     {2, 3},       {33, 17},     {640, 480},  {911, 513},
               {915, 600}, {1001, 1301}, {1920, 1080}, {2561, 300}, {7000, 40},
               {7280, 30}, {8000, 30},   {64, 6000}};
  // The portable kernel is tested on every machine, the AVX2 one only where DetectSimd reports it,
  // so a run without AVX2 says nothing about that kernel.
  std::vector<Simd> simds = {Simd::kPortable};
  if (DetectSimd() == Simd::kAvx2) simds.push_back(Simd::kAvx2);

  uint32_t seed = 100;
  std::vector<uint8_t> red(model::kPlaneBytes), green(model::kPlaneBytes);
  for (const Size& s : sizes) {
    // Every layout meets the crop box and an odd one; the empty and whole
    // boxes need only one layout, and large pictures only the first few.
    const size_t layout_count = s.w * s.h > 1000000 ? 3 : std::size(layouts);
    for (size_t li = 0; li < layout_count; ++li) {
      const Layout& l = layouts[li];
      Picture p = RandomPicture(l.kind, s.w, s.h, l.hs, l.vs, seed++);
      // The | 1 forces an odd left edge. A 33x17 picture gives columns 11 to 27 and rows 4 to 16,
      // end excluded; a 1x1 picture gives an empty box at column 1.
      Box boxes[] = {CropBox(s.w, s.h), Box{s.w / 3 | 1, s.h / 4, s.w - s.w / 5, s.h - 1},
                     Box{0, s.h / 2, s.w, s.h / 2}, Box{0, 0, s.w, s.h}};
      for (const Box& box : std::span(boxes).subspan(0, li == 0 ? 4 : 2)) {
        // Only inverted boxes are skipped. Boxes of zero width or height go on, because the
        // kernels must handle them as Resize does.
        if (box.x0 > box.x1 || box.y0 > box.y1) continue;
        const int64_t bw = box.x1 - box.x0, bh = box.y1 - box.y0;
        PlanePair pp = BoxPlanes(p, box);
        std::vector<uint8_t> want_red =
            Resize(pp.red, bw, bh, model::kFrameWidth, model::kFrameHeight);
        std::vector<uint8_t> want_green =
            Resize(pp.green, bw, bh, model::kFrameWidth, model::kFrameHeight);
        for (Simd simd : simds) {
          // Refilled before each kernel, so that bytes a kernel fails to write show up as 0xEE
          // instead of passing on the previous kernel's correct output.
          std::fill(red.begin(), red.end(), 0xEE);
          std::fill(green.begin(), green.end(), 0xEE);
          ResizePlanesWith(p, box, red.data(), green.data(), simd);
          ASSERT_EQ(red, want_red) << s.w << "x" << s.h << " kind " << int(l.kind) << " " << l.hs
                                   << "x" << l.vs << " box " << box.x0 << "," << box.y0 << "-"
                                   << box.x1 << "," << box.y1 << " simd " << int(simd);
          ASSERT_EQ(green, want_green) << s.w << "x" << s.h << " kind " << int(l.kind) << " "
                                       << l.hs << "x" << l.vs << " simd " << int(simd);
        }
      }
    }
  }
}

TEST(ResizePlanesTest, LargeCameraPicture) {
  Picture p = RandomPicture(Picture::Kind::kYCbCr, 4000, 3000, 2, 2, 5);
  Box box = CropBox(4000, 3000);
  PlanePair pp = BoxPlanes(p, box);
  std::vector<uint8_t> red(model::kPlaneBytes), green(model::kPlaneBytes);
  ResizePlanes(p, box, red.data(), green.data());
  // The 2250 rows are the height of the crop box for a 4000x3000 picture, written out by hand;
  // they must follow if CropBox changes.
  EXPECT_EQ(red, Resize(pp.red, 4000, 2250, model::kFrameWidth, model::kFrameHeight));
  EXPECT_EQ(green, Resize(pp.green, 4000, 2250, model::kFrameWidth, model::kFrameHeight));
}

// Over 257 source rows per output row: bright rows would overflow 16-bit
// column sums.
TEST(ResizePlanesTest, VeryTallBrightPicture) {
  // With 512 output rows this is about 273 source rows each, and 273 * 250 = 68250 exceeds the
  // 65535 that 16 bits hold.
  const int64_t h = 140000;
  Picture p;
  p.kind = Picture::Kind::kGray;
  p.width = 2;
  p.height = h;
  p.stride[0] = 2;
  p.storage.assign(2 * h, 250);
  // One dark sample, in row 3 and column 1, keeps the picture from being constant.
  p.storage[7] = 0;
  // Taken after the assign, which may reallocate the storage and would leave an earlier pointer
  // dangling.
  p.plane[0] = p.storage.data();
  const Box box{0, 0, 2, h};
  PlanePair pp = BoxPlanes(p, box);
  std::vector<uint8_t> want = Resize(pp.red, 2, h, model::kFrameWidth, model::kFrameHeight);
  std::vector<uint8_t> red(model::kPlaneBytes), green(model::kPlaneBytes);
  ResizePlanes(p, box, red.data(), green.data());
  EXPECT_EQ(red, want);
  // A gray picture has the same red and green plane, so one expected result serves both.
  EXPECT_EQ(green, want);
}

// Each channel of the interleaved filter equals Resize of that channel's
// plane, byte for byte, for reductions of every ratio a thumbnail meets.
TEST(ResizeInterleavedTest, EachChannelEqualsResizeOfItsPlane) {
  struct Case {
    int64_t sw, sh;
    int channels;
    int64_t dw, dh;
  };
  const Case cases[] = {
      {500, 375, 3, 320, 240}, {480, 270, 3, 320, 180},  {350, 197, 3, 320, 180},
      {200, 150, 3, 200, 150}, {1000, 750, 1, 320, 240}, {150, 1000, 3, 144, 960},
      {7, 5, 3, 3, 2},         {641, 1, 1, 320, 1},      {5, 3, 4, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.dw) +
                 "x" + std::to_string(c.dh));
    const size_t n = static_cast<size_t>(c.sw * c.sh);
    const std::vector<uint8_t> src = RandomPlane(n * c.channels, 11);
    const std::vector<uint8_t> got = ResizeInterleaved(src, c.sw, c.sh, c.channels, c.dw, c.dh);
    // Fatal on purpose, since the loop below indexes got by the expected size and would read past
    // a shorter result.
    ASSERT_EQ(got.size(), static_cast<size_t>(c.dw * c.dh * c.channels));
    for (int ch = 0; ch < c.channels; ++ch) {
      std::vector<uint8_t> plane(n), mine(static_cast<size_t>(c.dw * c.dh));
      // Channel ch of pixel i sits at i * channels + ch, in the source as in the result; the plane
      // drawn out here is resized alone for comparison.
      for (size_t i = 0; i < n; ++i) plane[i] = src[i * c.channels + ch];
      for (size_t i = 0; i < mine.size(); ++i) mine[i] = got[i * c.channels + ch];
      EXPECT_EQ(mine, Resize(plane, c.sw, c.sh, c.dw, c.dh)) << "channel " << ch;
    }
  }
}

}  // namespace
}  // namespace velt::prep
