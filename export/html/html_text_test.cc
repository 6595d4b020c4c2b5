/*
 * Compares HtmlEscape and UrlOfPath with tables of inputs and exact results, printing the input of
 * a case that fails, and checks a rooted path in the form of the platform the test runs on.
 */
#include "export/html/html_text.h"

#include <gtest/gtest.h>

#include "base/os.h"

namespace velt::exporter {
namespace {

TEST(HtmlEscapeTest, Cases) {
  struct {
    std::string_view text, want;
  } cases[] = {
      {"", ""},
      {"IMG_0001.JPG", "IMG_0001.JPG"},
      {"a<b>&c", "a&lt;b&gt;&amp;c"},
      {"\"quoted\" 'single'", "&quot;quoted&quot; &#39;single&#39;"},
      {"&amp;", "&amp;amp;"},  // already escaped text is text too
      {"R\xc3\xa9serve \xff", "R\xc3\xa9serve \xff"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlEscape(c.text), c.want) << c.text;
}

TEST(UrlOfPathTest, RelativePaths) {
  // Paths are put together with the platform's separator, since a backslash separates elements on
  // Windows but is an ordinary character in a POSIX name.
  const std::string sep(1, os::Separator());
  struct {
    std::string path, want;
  } cases[] = {
      {"IMG_0001.JPG", "IMG_0001.JPG"},
      {".." + sep + "card" + sep + "DCIM" + sep + "a b.jpg", "../card/DCIM/a%20b.jpg"},
      {"a<&\"'>.jpg", "a%3C%26%22%27%3E.jpg"},
      {"x#1?q=2%.jpg", "x%231%3Fq%3D2%25.jpg"},
      {"javascript:alert(1)", "javascript%3Aalert%281%29"},
      {"R\xc3\xa9serve.jpg", "R%C3%A9serve.jpg"},
      {"thumbs" + sep + "~user" + sep + "-._.jpg", "thumbs/~user/-._.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlOfPath(os::PathFromText(c.path)), c.want) << c.path;
}

TEST(UrlOfPathTest, APathWithARootIsAFileUrl) {
  // "C:\\" is a root only on Windows, so the separator decides which path is tried. Both give
  // three slashes after "file:".
  if (os::Separator() == '\\') {
    EXPECT_EQ(UrlOfPath(os::PathFromText("C:\\cards\\a b.jpg")), "file:///C:/cards/a%20b.jpg");
  } else {
    EXPECT_EQ(UrlOfPath(os::PathFromText("/media/card/a b.jpg")), "file:///media/card/a%20b.jpg");
  }
}

}  // namespace
}  // namespace velt::exporter
