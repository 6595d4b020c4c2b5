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
      {"a\xc2\x9b"
       "2J\xc2\xa0",
       "\"a\\x9b2J\xc2\xa0\""},  // C1 CSI escaped, NBSP kept
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

TEST(ErrorTest, PrintableName) {
  struct {
    std::string in;
    std::string want;
  } cases[] = {
      // Names without control characters, backslashes and quotes too, stay.
      {"DCIM/100CAM/IMG_0001.JPG", "DCIM/100CAM/IMG_0001.JPG"},
      {"C:\\card\\\"x\".JPG caf\xc3\xa9 \xc2\xa0\xf0\x9f\xa6\x8a",
       "C:\\card\\\"x\".JPG caf\xc3\xa9 \xc2\xa0\xf0\x9f\xa6\x8a"},
      {"\xe9t\xe9", "\xe9t\xe9"},  // not UTF-8, but no control character either
      // C0, DEL and C1, each as \xHH.
      {"\x1b]0;owned\x07x.JPG", "\\x1b]0;owned\\x07x.JPG"},
      {"a\nb\tc\rd", "a\\x0ab\\x09c\\x0dd"},
      {std::string("nul\0.JPG", 8), "nul\\x00.JPG"},
      {"del\x7f", "del\\x7f"},
      {"csi\xc2\x9b"
       "2J \xc2\x80 \xc2\x9f",
       "csi\\x9b2J \\x80 \\x9f"},
      {"raw\x9b"
       "2J",
       "raw\\x9b2J"},  // an 8-bit CSI outside UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableName(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace velt::base
