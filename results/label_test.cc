// Tests of the label rule.
#include "results/label.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace velt::results {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(LabelTest, Rule) {
  const std::vector<std::string> classes = {"empty", "deer", "fox", "boar"};
  struct {
    std::vector<float> p;
    float threshold;
    const char* want;
  } cases[] = {
      {{0.5f, 0.1f, 0.3f, 0.1f}, 0.5f, "fox"},    // 1 - 0.5 is not below 0.5: an animal
      {{0.6f, 0.1f, 0.3f, 0.1f}, 0.5f, "empty"},  // 0.4 < 0.5
      {{0.0f, 0.4f, 0.4f, 0.2f}, 0.5f, "deer"},   // equal scores: the lower index
      {{0.0f, 0.1f, 0.4f, 0.4f}, 0.5f, "fox"},
      {{0.0f, kNaN, 0.3f, 0.9f}, 0.5f, "deer"},  // a NaN best is never replaced
      {{0.0f, 0.2f, kNaN, 0.1f}, 0.5f, "deer"},  // nor does a NaN replace
      {{0.0f, 0.2f, kNaN, 0.3f}, 0.5f, "boar"},
      {{kNaN, 0.2f, 0.1f, 0.1f}, 0.5f, "deer"},  // NaN > T is false: not empty
      {{0.99f, 0.2f, 0.1f, 0.1f}, 0.000001f, "deer"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LabelFor(c.p, c.threshold, classes), c.want)
        << c.p[0] << " " << c.p[1] << " " << c.p[2] << " " << c.p[3] << " T=" << c.threshold;
  }
}

}  // namespace
}  // namespace velt::results
