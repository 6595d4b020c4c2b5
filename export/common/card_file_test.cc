/*
 * Checks both stages of joining a cell to a card: CardRelativePath, which judges the text alone,
 * and CardFiles::Path, which also looks at where links lead. The second part builds a card with
 * one link that stays inside and two that leave, so it needs a file system that allows links.
 */
#include "export/common/card_file.h"

#include <fstream>

#include <gtest/gtest.h>

#include "base/os.h"
#include "testing/temp_dir.h"

namespace velt::exporter {
namespace {

namespace fs = std::filesystem;

TEST(CardRelativePathTest, OnlyPathsThatStayInside) {
  const char sep = os::Separator();
  const std::string ok = std::string("DCIM") + sep + "IMG_1.JPG";
  ASSERT_TRUE(CardRelativePath(ok));
  EXPECT_EQ(os::PathText(*CardRelativePath(ok)), ok);
  for (std::string cell : {"", "..", "a/../../x.jpg", "./x.jpg", "/etc/passwd"}) {
    // The cells are written with "/" and turned to the platform's separator, which the expected
    // message must show too.
    for (char& c : cell) {
      if (c == '/') c = sep;
    }
    Result<fs::path> r = CardRelativePath(cell);
    ASSERT_FALSE(r) << cell;
    EXPECT_EQ(r.error().message, "file " + cell + ": not a path inside the card");
  }
}

class CardFilesTest : public TempDirTest {};

// A link on the card is followed only while it stays on the card: the
// issue's X/../../../victim climbs by text and is refused before that.
TEST_F(CardFilesTest, LinksThatLeaveTheCardAreRefused) {
  const fs::path card = dir_ / "card";
  fs::create_directories(card / "d" / "d" / "d");
  fs::create_directories(dir_ / "outside");
  std::ofstream(dir_ / "outside" / "x.jpg") << "x";
  std::error_code ec;
  // A relative target is resolved from the link's own folder, so "inner" leads to card/d/d/d and
  // stays on the card.
  fs::create_directory_symlink("d/d/d", card / "inner", ec);
  if (ec) GTEST_SKIP() << "no links here: " << ec.message();
  fs::create_directory_symlink(dir_ / "outside", card / "out", ec);
  fs::create_symlink(dir_ / "outside" / "x.jpg", card / "file.jpg", ec);
  ASSERT_FALSE(ec);

  CardFiles files(card);
  const std::string sep(1, os::Separator());
  Result<fs::path> inner = files.Path("inner" + sep + "a.jpg");
  ASSERT_TRUE(inner) << inner.error().message;
  // The result keeps the link's name instead of its target, and a.jpg need not exist.
  EXPECT_EQ(*inner, card / "inner" / "a.jpg");
  // The first cell fails on its folder, the second on the file being a link itself.
  for (const std::string& cell : {"out" + sep + "x.jpg", std::string("file.jpg")}) {
    Result<fs::path> r = files.Path(cell);
    ASSERT_FALSE(r) << cell;
    EXPECT_EQ(r.error().message,
              "file " + cell + ": leads out of the card " + os::PathText(card) + " through a link");
  }
  // Refused for the ".." in its text, before any link is looked at.
  EXPECT_FALSE(files.Path("inner" + sep + ".." + sep + "x.jpg"));
}

}  // namespace
}  // namespace velt::exporter
