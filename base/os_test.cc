#include "base/os.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace velt::os {
namespace {

namespace fs = std::filesystem;

class OsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("velt_os_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(OsTest, ExecutablePathIsThisTest) {
  Result<fs::path> p = ExecutablePath();
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_EQ(p->stem(), "base_test");  // base_test.exe on Windows
  EXPECT_TRUE(fs::is_regular_file(*p));
}

TEST_F(OsTest, ProcessorCountIsPositiveAndWithinTheMachine) {
  int n = ProcessorCount();
  EXPECT_GE(n, 1);
  unsigned hw = std::thread::hardware_concurrency();
  if (hw > 0) {
    EXPECT_LE(static_cast<unsigned>(n), hw);
  }
}

TEST_F(OsTest, ExclusiveCreateRefusesAnExistingFile) {
  fs::path p = dir_ / "a";
  Result<File> f = CreateFile(p, true, 0600);
  ASSERT_TRUE(f) << f.error().message;
  ASSERT_TRUE(f->Write("hello"));
  ASSERT_TRUE(f->Sync());
  ASSERT_TRUE(f->Close());
  Result<File> again = CreateFile(p, true, 0600);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "open " + PathText(p) + ": File exists");
  Result<std::string> data = ReadFile(p);
  ASSERT_TRUE(data);
  EXPECT_EQ(*data, "hello");
}

TEST_F(OsTest, TruncatingCreateAndReplace) {
  fs::path a = dir_ / "a", b = dir_ / "b";
  for (auto [path, text] : {std::pair{a, "new"}, std::pair{b, "old contents"}}) {
    Result<File> f = CreateFile(path, false, 0666);
    ASSERT_TRUE(f) << f.error().message;
    ASSERT_TRUE(f->Write(text));
    ASSERT_TRUE(f->Close());
  }
  ASSERT_TRUE(ReplaceFile(a, b));
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(*ReadFile(b), "new");
  EXPECT_TRUE(SyncFolder(dir_));
}

TEST_F(OsTest, ReadFileOfAMissingFile) {
  Result<std::string> r = ReadFile(dir_ / "missing");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "open " + PathText(dir_ / "missing") + ": No such file or directory");
}

TEST_F(OsTest, LibraryErrorsComeFromTheLoader) {
  Result<Library> missing = Library::Open(PathText(dir_ / "nope.so"));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("nope.so"), std::string::npos) << missing.error().message;

  Result<Library> libc = Library::Open("libc.so.6");
  ASSERT_TRUE(libc) << libc.error().message;
  EXPECT_TRUE(libc->Find("malloc"));
  Result<void*> none = libc->Find("OrtGetApiBase");
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().message.find("OrtGetApiBase"), std::string::npos) << none.error().message;
}

}  // namespace
}  // namespace velt::os
