#include <gtest/gtest.h>

#include "prep/prep.h"
#include "prep/prep_internal.h"

namespace velt::prep {
namespace {

TEST(RoundTest, TiesGoToEven) {
  struct {
    double v;
    int64_t want;
  } cases[] = {
      {92.5, 92},
      {93.5, 94},
      {0.5, 0},
      {1.5, 2},
      {-0.5, 0},
      {-1.5, -2},
      {2.4999999999999996, 2},
      {2.5000000000000004, 3},
      {-2.6, -3},
      {7.0, 7},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.v), c.want) << c.v;
}

TEST(CropBoxTest, Table) {
  struct {
    int64_t w, h;
    Box want;
  } cases[] = {
      {1920, 1080, {0, 38, 1920, 1004}},
      {3840, 2160, {0, 76, 3840, 2009}},
      {4000, 3000, {0, 540, 4000, 2790}},  // exactly 16:9
      {4000, 2250, {0, 79, 4000, 2092}},   // 2092.5 rounds to even
      {1000, 750, {0, 136, 1000, 698}},    // band 562.5 rounds to 562
      {1591, 900, {0, 32, 1591, 837}},     // ratio at the threshold: wide
      {1590, 900, {0, 0, 1590, 837}},      // narrow, band cut at the top
      {640, 480, {0, 86, 640, 446}},
      {100, 100, {0, 37, 100, 93}},
      {1, 1, {0, 0, 1, 1}},
      {0, 0, {0, 0, 0, 0}},  // NaN ratio: narrow
      {5, 0, {0, 0, 5, 0}},  // infinite ratio: wide
  };
  for (const auto& c : cases) {
    Box got = CropBox(c.w, c.h);
    EXPECT_EQ(got, c.want) << c.w << " x " << c.h << ": got (" << got.x0 << ", " << got.y0 << ")-("
                           << got.x1 << ", " << got.y1 << ")";
  }
}

}  // namespace
}  // namespace velt::prep
