// Tests of the UTF-8 check.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace velt::base {
namespace {

TEST(Utf8Test, WellFormedAndNot) {
  struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {std::string("a\0b", 3), true},
      {"\xC3\xA9", true},                  // U+00E9
      {"\xE2\x82\xAC", true},              // U+20AC
      {"\xF0\x9F\xA6\x8A", true},          // U+1F98A
      {"\xF4\x8F\xBF\xBF", true},          // U+10FFFF, the last code point
      {"\xED\x9F\xBF\xEE\x80\x80", true},  // U+D7FF and U+E000 around the surrogates
      {"\x80", false},                     // a stray continuation byte
      {"\xC3", false},                     // cut off at the end
      {"\xE2\x82", false},
      {"\xF0\x9F\xA6", false},
      {"\xC3"
       "a",
       false},              // a lead byte without its continuation
      {"\xC0\x80", false},  // overlong forms
      {"\xC1\xBF", false},
      {"\xE0\x9F\xBF", false},
      {"\xF0\x8F\xBF\xBF", false},
      {"\xED\xA0\x80", false},  // surrogates
      {"\xED\xBF\xBF", false},
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xFF", false},
      {"ok \xC3\xA9 then \xFE", false},  // a bad byte after good ones
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.text), c.valid) << ::testing::PrintToString(c.text);
  }
}

TEST(Utf8Test, PlaceOfTheFirstFault) {
  EXPECT_FALSE(FirstInvalidUtf8("ab\n\xC3\xA9\n"));
  struct {
    std::string text;
    int64_t line, column;
  } cases[] = {
      {"\x80", 1, 1},
      {"ab\xC3", 1, 3},                                // cut off at the end
      {"{\n  \"t\xC3\xA9\xE2\x82\xAC\xFF\"\n", 2, 7},  // columns count characters, not bytes
      {"\n\n\xC0\xAF\n\x80", 3, 1},                    // the first of two faults
  };
  for (const auto& c : cases) {
    std::optional<TextPlace> at = FirstInvalidUtf8(c.text);
    ASSERT_TRUE(at) << c.text;
    EXPECT_EQ(at->line, c.line) << c.text;
    EXPECT_EQ(at->column, c.column) << c.text;
  }
}

}  // namespace
}  // namespace velt::base
