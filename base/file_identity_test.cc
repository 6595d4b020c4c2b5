/*
 * Exercises the identity-based path checks on a real temporary tree: a card folder with two
 * pictures, and a folder beside it. Each test starts from that tree, adds the links it needs, and
 * compares answers for paths inside, outside and not yet created. Where the file system refuses a
 * link, the test skips whatever depends on it.
 */
#include "base/file_identity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/os.h"
#include "testing/temp_dir.h"

namespace velt::base {
namespace {

namespace fs = std::filesystem;

class FileIdentityTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directories(dir_ / "card" / "DCIM");
    fs::create_directories(dir_ / "other");
    // Both pictures hold the same bytes, so a comparison by content would wrongly call them one
    // file.
    std::ofstream(dir_ / "card" / "DCIM" / "IMG_0001.JPG") << "picture";
    std::ofstream(dir_ / "card" / "DCIM" / "IMG_0002.JPG") << "picture";
    std::ofstream(dir_ / "other" / "x.csv") << "table";
  }
  fs::path At(const std::string& rel) const { return dir_ / os::PathFromText(rel); }
};

TEST_F(FileIdentityTest, IdentityFollowsLinksAndCountsHardLinks) {
  Result<os::FileId> a = os::IdentityOf(At("card/DCIM/IMG_0001.JPG"));
  Result<os::FileId> b = os::IdentityOf(At("card/DCIM/IMG_0002.JPG"));
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(a->SameAs(*b));
  EXPECT_EQ(a->links, 1u);
  Result<os::FileId> again = os::IdentityOf(At("card/DCIM/../DCIM/IMG_0001.JPG"));
  ASSERT_TRUE(again);
  EXPECT_TRUE(a->SameAs(*again));

  Result<os::FileId> missing = os::IdentityOf(At("nothing"));
  ASSERT_FALSE(missing);
  // rfind with position 0 tests for a prefix; the system's own wording after the colon is left
  // open.
  EXPECT_EQ(missing.error().message.rfind("identity " + os::PathText(At("nothing")) + ": ", 0), 0u)
      << missing.error().message;

  std::error_code ec;
  fs::create_hard_link(At("card/DCIM/IMG_0001.JPG"), At("other/hard.csv"), ec);
  if (ec) GTEST_SKIP() << "no hard links here: " << ec.message();
  Result<os::FileId> hard = os::IdentityOf(At("other/hard.csv"));
  ASSERT_TRUE(hard);
  // a was read while the file had one link, so this also shows that the link count plays no part
  // in SameAs.
  EXPECT_TRUE(hard->SameAs(*a));
  EXPECT_EQ(hard->links, 2u);
}

TEST_F(FileIdentityTest, LiesInside) {
  struct Case {
    std::string path;
    bool want;
  };
  const Case cases[] = {
      {"card", true},
      {"card/x.csv", true},
      {"card/DCIM/IMG_0001.JPG", true},
      {"card/new/deeper/x.csv", true},  // folders still to be made
      {"card/DCIM/../x.csv", true},
      {"card/../x.csv", false},
      {"other/x.csv", false},
      {"other/new/x.csv", false},
      {"x.csv", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LiesInside(At(c.path), At("card")), c.want) << c.path;
  }
  EXPECT_FALSE(LiesInside(At("card/x.csv"), At("missing")));
  // The file does not exist, so the search starts at card and climbs; it never looks down into
  // DCIM.
  EXPECT_FALSE(LiesInside(At("card/x.csv"), At("card/DCIM")));
}

TEST_F(FileIdentityTest, LinksLeadInside) {
  std::error_code ec;
  fs::create_directory_symlink(At("card/DCIM"), At("into"), ec);
  if (ec) GTEST_SKIP() << "no links here: " << ec.message();
  fs::create_symlink(At("card/DCIM/IMG_0001.JPG"), At("other/picture.csv"));
  fs::create_symlink(At("card/DCIM/gone.JPG"), At("other/dangling.csv"));

  EXPECT_TRUE(LiesInside(At("into/x.csv"), At("card")));
  // Cut back to the link, resolved to card/DCIM, then one parent up is card.
  EXPECT_TRUE(LiesInside(At("into/new/x.csv"), At("card")));
  // A link to a file of the card: the file it leads to is inside.
  EXPECT_TRUE(LiesInside(At("other/picture.csv"), At("card")));
  EXPECT_TRUE(WritesInto(At("other/picture.csv"), At("card")));
  // The input itself may be a link.
  EXPECT_TRUE(LiesInside(At("card/DCIM/x.csv"), At("into")));
  // The link stands for card/DCIM, which lies below the place where x.csv would be created.
  EXPECT_FALSE(LiesInside(At("card/x.csv"), At("into")));
  // A dangling link: writing it would create the file it names, inside.
  EXPECT_TRUE(LiesInside(At("other/dangling.csv"), At("card")));
  // With a single link, WritesInto answers without walking the card.
  EXPECT_FALSE(WritesInto(At("other/x.csv"), At("card")));
}

TEST_F(FileIdentityTest, HardLinkIntoTheCard) {
  std::error_code ec;
  fs::create_hard_link(At("card/DCIM/IMG_0002.JPG"), At("other/out.csv"), ec);
  if (ec) GTEST_SKIP() << "no hard links here: " << ec.message();
  // Only the ancestors of out.csv are compared here, and none is the card; WritesInto sees two
  // links and finds IMG_0002.JPG by its walk.
  EXPECT_FALSE(LiesInside(At("other/out.csv"), At("card")));
  EXPECT_TRUE(WritesInto(At("other/out.csv"), At("card")));
  // A hard link between two files outside the card is no concern of it.
  fs::create_hard_link(At("other/x.csv"), At("other/y.csv"));
  // Two links get y.csv past the count check, so this false comes from the walk itself.
  EXPECT_FALSE(WritesInto(At("other/y.csv"), At("card")));
}

TEST_F(FileIdentityTest, SameFileIndex) {
  const std::vector<std::string> files = {os::PathText(At("card/DCIM/IMG_0001.JPG")),
                                          os::PathText(At("card/DCIM/IMG_0002.JPG"))};
  EXPECT_EQ(SameFileIndex(At("card/DCIM/IMG_0002.JPG"), files), 1u);
  EXPECT_EQ(SameFileIndex(At("card/DCIM/../DCIM/IMG_0001.JPG"), files), 0u);
  EXPECT_EQ(SameFileIndex(At("other/x.csv"), files), std::nullopt);
  // A path that does not exist has no identity to compare, even though its folder holds the listed
  // files.
  EXPECT_EQ(SameFileIndex(At("card/DCIM/new.csv"), files), std::nullopt);
  std::error_code ec;
  fs::create_hard_link(At("card/DCIM/IMG_0002.JPG"), At("other/hard.csv"), ec);
  if (ec) GTEST_SKIP() << "no hard links here: " << ec.message();
  EXPECT_EQ(SameFileIndex(At("other/hard.csv"), files), 1u);
}

}  // namespace
}  // namespace velt::base
