// Tests of the lexical path rules.
#include "base/path_text.h"

#include <gtest/gtest.h>

#include "base/os.h"
#include "testing/native_path.h"

namespace velt::base {
namespace {

// Paths below are written with "/"; the rules write the platform's own
// separator, which Windows also takes as input besides "/".
bool OnWindows() { return os::Separator() == '\\'; }

TEST(PathTest, CleanAndJoin) {
  struct {
    const char* folder;
    const char* name;
    const char* want;
    const char* windows;  // where Windows' path rules differ; else want in its separators
  } cases[] = {
      {"./card/", "DCIM", "card/DCIM", nullptr},
      {"card//DCIM", "IMG_0001.JPG", "card/DCIM/IMG_0001.JPG", nullptr},
      {".", "DCIM", "DCIM", nullptr},
      {"/", "DCIM", "/DCIM", nullptr},
      {"//mnt/card/", "x.jpg", "/mnt/card/x.jpg", "\\\\mnt\\card\\x.jpg"},  // a share there
      {"../card", "x.jpg", "../card/x.jpg", nullptr},
      {"card/DCIM/..", "x.jpg", "card/x.jpg", nullptr},
      {"card/..", "..", "..", nullptr},
      {"../../a/..", "b", "../../b", nullptr},
      {"/..", "x", "/x", nullptr},
      {"", "card/", "card", nullptr},
      {"", "", ".", nullptr},
      {"card", "", "card", nullptr},
      {"a/./b/./", ".", "a/b", nullptr},
      // Drives and shares are Windows' roots; elsewhere ":" and "\" are
      // plain characters of a name.
      {"E:\\", "DCIM", "E:\\/DCIM", "E:\\DCIM"},
      {"E:", "DCIM", "E:/DCIM", "E:DCIM"},
      {"E:/", "..", ".", "E:\\"},
      {"E:", "../x.jpg", "x.jpg", "E:..\\x.jpg"},
      {"\\\\nas\\photos", "x.jpg", "\\\\nas\\photos/x.jpg", "\\\\nas\\photos\\x.jpg"},
      {"\\\\nas\\photos\\..", "..", ".", "\\\\nas\\photos\\"},
  };
  for (const auto& c : cases) {
    std::string want = OnWindows() && c.windows != nullptr ? c.windows : Native(c.want);
    EXPECT_EQ(JoinPath(c.folder, c.name), want) << c.folder << " + " << c.name;
  }
  EXPECT_EQ(CleanPath(""), ".");
  EXPECT_EQ(CleanPath("/../.."), Native("/"));
  EXPECT_EQ(CleanPath("./"), ".");
  EXPECT_EQ(CleanPath("a/../.."), "..");
}

}  // namespace
}  // namespace velt::base
