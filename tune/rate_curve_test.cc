/*
 * Checks RateCurve on an empty curve, at, between and outside its points, and after a point is
 * replaced.
 */
#include "tune/rate_curve.h"

#include <gtest/gtest.h>

namespace velt::tune {
namespace {

TEST(RateCurveTest, MeasuredPointsLinesBetweenFlatBeyond) {
  RateCurve c;
  EXPECT_EQ(c.At(3), 0);
  EXPECT_EQ(c.Last(), 0);
  c.Add(2, 100);
  c.Add(4, 180);
  c.Add(8, 260);
  struct {
    int64_t count;
    double want;
  } cases[] = {{1, 100}, {2, 100}, {3, 140}, {4, 180}, {6, 220}, {8, 260}, {14, 260}};
  for (const auto& k : cases) EXPECT_DOUBLE_EQ(c.At(k.count), k.want) << k.count;
  EXPECT_EQ(c.Last(), 8);
  c.Add(4, 200);  // a later measurement replaces the earlier one
  // Halfway between 100 at 2 and the new 200 at 4.
  EXPECT_DOUBLE_EQ(c.At(3), 150);
}

}  // namespace
}  // namespace velt::tune
