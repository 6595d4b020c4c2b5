#include "base/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace velt::base {
namespace {

TEST(NumberTextTest, FixedDecimals) {
  struct {
    double value;
    int decimals;
    std::string want;
  } cases[] = {
      {0.62749, 4, "0.6275"},
      {0.62749f, 4, "0.6275"},  // a float widened, as the tables' probabilities are
      {2.5, 0, "2"},            // halves to even, as printf rounds
      {-0.00001, 4, "-0.0000"},
      {1.0 / 3, 3, "0.333"},
      {std::nan(""), 2, "nan"},
      {-std::numeric_limits<double>::infinity(), 4, "-inf"},
      {std::ldexp(1.0, 220), 2,
       "1684996666696914987166688442938726917102321526408785780068975640576.00"},  // beyond the short buffer
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FixedText(c.value, c.decimals), c.want) << c.value << " " << c.decimals;
  }
}

}  // namespace
}  // namespace velt::base
