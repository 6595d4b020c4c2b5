#include "base/error.h"

#include <gtest/gtest.h>

namespace velt::base {
namespace {

TEST(ErrorTest, WrapPutsContextInFront) {
  Result<int> inner = Fail("no such file");
  ASSERT_FALSE(inner);
  Result<int> outer = Wrap("model description", inner.error());
  ASSERT_FALSE(outer);
  EXPECT_EQ(outer.error().message, "model description: no such file");
}

TEST(ErrorTest, Quote) {
  struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"", "\"\""},
      {"velt_results.csv", "\"velt_results.csv\""},
      {"C:\\velt\\velt.onnx", "\"C:\\\\velt\\\\velt.onnx\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\tb\nc\x01", "\"a\\tb\\nc\\x01\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace velt::base
