#include "export/common/package_folder.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/file_text.h"
#include "testing/temp_dir.h"

namespace velt::exporter {
namespace {

namespace fs = std::filesystem;

class PackageFolderTest : public TempDirTest {
 protected:
  // The names in dir_, hidden ones included.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(PackageFolderTest, WritesAndReplacesWhole) {
  fs::path out = dir_ / "pkg";
  ASSERT_TRUE(WritePackageFolder(out, {{"a.csv", "one\n"}}));
  EXPECT_EQ(FileText(out / "a.csv"), "one\n");
  // The next package replaces it whole.
  ASSERT_TRUE(WritePackageFolder(out, {{"a.csv", "two\n"}, {"b.json", "{}"}}));
  EXPECT_EQ(FileText(out / "a.csv"), "two\n");
  EXPECT_EQ(FileText(out / "b.json"), "{}");
  EXPECT_EQ(Entries(), std::vector<std::string>{"pkg"});  // no hidden folder left
}

TEST_F(PackageFolderTest, AFailedWriteLeavesThePreviousPackage) {
  fs::path out = dir_ / "pkg";
  ASSERT_TRUE(WritePackageFolder(out, {{"a.csv", "one\n"}}));
  // A name in a folder that does not exist cannot be created.
  Result<> r = WritePackageFolder(out, {{"a.csv", "two\n"}, {"no/such.csv", ""}});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("such.csv"), std::string::npos) << r.error().message;
  EXPECT_EQ(FileText(out / "a.csv"), "one\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"pkg"});
}

TEST_F(PackageFolderTest, NeverRemovesWhatIsNotPartOfAPackage) {
  fs::path out = dir_ / "pkg";
  fs::create_directories(out / "media");
  std::ofstream(out / "a.csv", std::ios::binary) << "mine\n";
  Result<> r = WritePackageFolder(out, {{"a.csv", "two\n"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            (out.string() + ": holds \"media\", which is not part of a "
                            "package; the new package replaces the whole folder"));
  EXPECT_TRUE(fs::exists(out / "media"));
  EXPECT_EQ(FileText(out / "a.csv"), "mine\n");

  std::ofstream(dir_ / "file") << "x";
  r = WritePackageFolder(dir_ / "file", {{"a.csv", ""}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, (dir_ / "file").string() + ": is not a folder");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"file", "pkg"}));
}

// What a killed run left beside the package is put right first, even when
// the new package then fails: a package written whole (".pkg.newN") takes
// the place, else the previous one (".pkg.oldN") comes back; the rest of
// ours goes, and names that only look like ours stay.
TEST_F(PackageFolderTest, ARunKilledBetweenTheRenamesIsPutRight) {
  const fs::path out = dir_ / "pkg";
  auto put = [&](const std::string& folder, const std::string& text) {
    fs::create_directories(dir_ / folder);
    std::ofstream(dir_ / folder / "a.csv", std::ios::binary) << text;
  };
  const std::vector<PackageFile> failing{{"a.csv", "three\n"}, {"no/such.csv", ""}};
  struct {
    std::vector<std::pair<std::string, std::string>> left;  // folder, its a.csv
    std::string want;                                       // pkg/a.csv after a failing run
  } cases[] = {
      {{{".pkg.old12", "old\n"}, {".pkg.tmp7", "part"}}, "old\n"},   // rolls back
      {{{".pkg.old12", "old\n"}, {".pkg.new3", "new\n"}}, "new\n"},  // finishes
      {{{"pkg", "old\n"}, {".pkg.new3", "new\n"}}, "new\n"},         // before the first
      {{{"pkg", "now\n"}, {".pkg.old1", "older\n"}, {".pkg.tmp2", "x"}}, "now\n"},  // stale ones
  };
  for (const auto& c : cases) {
    for (const auto& [folder, text] : c.left) put(folder, text);
    put(".pkg.oldx", "not ours");
    put(".other.tmp1", "not ours");
    ASSERT_FALSE(WritePackageFolder(out, failing));
    EXPECT_EQ(FileText(out / "a.csv"), c.want) << c.left[0].first;
    EXPECT_EQ(Entries(), (std::vector<std::string>{".other.tmp1", ".pkg.oldx", "pkg"})) << c.want;
    ASSERT_TRUE(WritePackageFolder(out, {{"a.csv", "four\n"}}));
    EXPECT_EQ(FileText(out / "a.csv"), "four\n");
    fs::remove_all(out);
  }
}

}  // namespace
}  // namespace velt::exporter
