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
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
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
  EXPECT_EQ(r.error().message, (out.string() + ": holds \"media\", which is not part of a "
                                "package; the new package replaces the whole folder"));
  EXPECT_TRUE(fs::exists(out / "media"));
  EXPECT_EQ(FileText(out / "a.csv"), "mine\n");

  std::ofstream(dir_ / "file") << "x";
  r = WritePackageFolder(dir_ / "file", {{"a.csv", ""}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, (dir_ / "file").string() + ": is not a folder");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"file", "pkg"}));
}

}  // namespace
}  // namespace velt::exporter
