#include "base/inside_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/os.h"
#include "testing/temp_dir.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

using InsideFolderTest = TempDirTest;

TEST_F(InsideFolderTest, Cases) {
  const fs::path card = dir_ / "card", other = dir_ / "other";
  fs::create_directories(card / "DCIM");
  fs::create_directories(other);
  struct {
    fs::path path;
    bool want;
  } cases[] = {
      {card, true},
      {card / "DCIM", true},
      {card / "DCIM" / "out.csv", true},           // a file not yet there
      {card / "new" / "deeper" / "x", true},       // folders not yet there
      {card / ".." / "card" / "x", true},          // another spelling
      {card / "..results.csv", true},              // a name that begins with ".."
      {card / "new" / ".." / ".." / "other" / "x", false},
      {other / "x", false},
      {dir_ / "cards" / "x", false},               // a name that begins with the card's
      {dir_, false},                               // the card's own parent
  };
  for (const auto& c : cases) EXPECT_EQ(IsInsideFolder(card, c.path), c.want) << os::PathText(c.path);
  EXPECT_FALSE(IsInsideFolder(dir_ / "missing", dir_ / "missing" / "x"));
}

TEST_F(InsideFolderTest, LinksAreFollowedToWhatTheyLeadTo) {
  const fs::path card = dir_ / "card";
  fs::create_directories(card / "DCIM");
  std::error_code ec;
  fs::create_directory_symlink(card / "DCIM", dir_ / "to_dcim", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  fs::create_directory_symlink(dir_, card / "up", ec);
  // A file link into the card whose file is still to be written.
  fs::create_symlink(card / "DCIM" / "out.csv", dir_ / "out.csv", ec);
  EXPECT_TRUE(IsInsideFolder(card, dir_ / "out.csv"));
  EXPECT_TRUE(IsInsideFolder(card, dir_ / "to_dcim" / "new" / "x"));
  EXPECT_TRUE(IsInsideFolder(dir_ / "to_dcim", card / "DCIM" / "x"));  // the folder as a link
  EXPECT_FALSE(IsInsideFolder(card, card / "up" / "elsewhere"));        // leads back out
}

}  // namespace
}  // namespace velt
