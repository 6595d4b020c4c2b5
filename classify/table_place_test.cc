/*
 * Checks how a CSV path is tested before a run, how it is kept off the run's own program and
 * library, and where rows go when the CSV cannot be written. The fixture lays out one old CSV and
 * one empty folder, and the tests name places in it through At, so expected messages carry the
 * same path text as the calls. Failures are compared by their whole message. Side effects are
 * caught by listing the tree or reading files back. The temporary folder is process-wide state, so
 * the test that needs it swaps it and puts it back.
 */
#include "classify/table_place.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/os.h"
#include "testing/file_text.h"
#include "testing/temp_dir.h"

namespace velt::classify {
namespace {

namespace fs = std::filesystem;

// Every entry below folder, as relative path texts, sorted.
std::vector<std::string> Tree(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    names.push_back(e.path().lexically_relative(folder).generic_string());
  }
  // Directory iteration has no fixed order, so two listings of an unchanged folder compare equal
  // only once sorted.
  std::sort(names.begin(), names.end());
  return names;
}

class TablePlaceTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directories(dir_ / "out" / "folder");
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before a test body starts.
    std::ofstream(dir_ / "out" / "old.csv", std::ios::binary) << "earlier\n";
  }
  std::string At(const std::string& rel) const {
    return os::PathText(dir_ / os::PathFromText(rel));
  }
};

TEST_F(TablePlaceTest, ChecksWithoutLeavingAFile) {
  const std::vector<std::string> before = Tree(dir_);
  EXPECT_TRUE(CheckTablePlace(At("out/new.csv")));
  EXPECT_TRUE(CheckTablePlace(At("out/old.csv")));

  struct Case {
    std::string path, want;
  };
  const Case failing[] = {
      {At("missing/sub/x.csv"), "open " + At("missing/sub/x.csv") + ": No such file or directory"},
      {"", "open : No such file or directory"},
      {At("out/folder"),
       "open " + At("out/folder") +
           (os::Separator() == '\\' ? ": Permission denied" : ": Is a directory")},
  };
  for (const Case& c : failing) {
    Result<> r = CheckTablePlace(c.path);
    // Reading error() of a result that holds no error is undefined, so the test must stop here on
    // an unexpected success.
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().message, c.want);
  }
  EXPECT_EQ(Tree(dir_), before);
  // Tree sees names only; a check that emptied old.csv would pass the line above and fail here.
  EXPECT_EQ(FileText(dir_ / "out" / "old.csv"), "earlier\n");
}

// The temporary folder of the process, set for one test.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(const fs::path& folder) {
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
      const char* old = std::getenv(name);
      // The old value is copied before the variable is changed, as the pointer from getenv may not
      // survive that. nullopt marks a variable that was not set, as distinct from one set to
      // nothing.
      old_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
      os::SetEnvironment(name, os::PathText(folder));
    }
  }
  ~TemporaryFolder() {
    const char* names[] = {"TMPDIR", "TMP", "TEMP"};
    // Index i pairs a name with its old value, so this list must keep the order of the
    // constructor's.
    for (size_t i = 0; i < old_.size(); ++i) os::SetEnvironment(names[i], old_[i]);
  }

 private:
  std::vector<std::optional<std::string>> old_;
};

TEST_F(TablePlaceTest, KeepsRowsInTheTemporaryFolder) {
  fs::create_directory(dir_ / "tmp");
  TemporaryFolder tmp(dir_ / "tmp");
  // canonical fails on a missing path, so the folder is made first.
  const fs::path kept = fs::canonical(dir_ / "tmp");

  Result<fs::path> first = KeptRowsPath(At("out/run.csv"));
  ASSERT_TRUE(first);
  // The file itself does not exist yet, so only its parent can be resolved through links; the name
  // is joined on afterwards.
  EXPECT_EQ(fs::canonical(first->parent_path()) / first->filename(), kept / "run.csv");

  auto write = [](const std::string& path) -> Result<> {
    std::ofstream(os::PathFromText(path), std::ios::binary) << "rows\n";
    return {};
  };
  // Asking for a path does not reserve it: the rows are expected at the very path returned above.
  Error e = KeepRows(Error{"write x: No space left on device"}, At("out/run.csv"), write);
  EXPECT_EQ(e.message,
            "write x: No space left on device; the rows are kept in " + os::PathText(*first));
  EXPECT_EQ(FileText(*first), "rows\n");
  // The next one does not replace it.
  Result<fs::path> second = KeptRowsPath(At("out/run.csv"));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->filename(), "run-1.csv");
  e = KeepRows(Error{"late"}, At("out/run.csv"), write);
  EXPECT_EQ(e.message, "late; the rows are kept in " + os::PathText(*second));
  EXPECT_EQ(KeptRowsPath(At("out/run.csv"))->filename(), "run-2.csv");

  // When the fallback fails too, the message carries both errors, the original one first.
  e = KeepRows(Error{"late"}, At("out/run.csv"),
               [](const std::string&) -> Result<> { return Fail("write y: full"); });
  EXPECT_EQ(e.message, "late; the rows could not be kept either: write y: full");
}

// The program itself is found as the system reports it (here the test
// program); a library left to the system's search is not looked for, and
// files that do not exist guard nothing.
TEST_F(TablePlaceTest, TableNeverReplacesTheProgram) {
  Result<fs::path> exe = os::ExecutablePath();
  ASSERT_TRUE(exe) << exe.error().message;
  engine::Config config;
  config.model_path = At("inst/missing.onnx");
  Result<> r = CheckTableSparesProgram(os::PathText(*exe), config);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "the CSV " + os::PathText(*exe) + " is the program " +
                                   os::PathText(*exe) + ": choose -o elsewhere");
  // The old table is no file of the run; with another program named, the
  // test program is none either.
  EXPECT_TRUE(CheckTableSparesProgram(At("out/old.csv"), config));
  EXPECT_TRUE(CheckTableSparesProgram(os::PathText(*exe), config, dir_ / "out" / "old.csv"));
  config.library_path = At("out/old.csv");
  // The program path names no existing file, so the match can come only from library_path.
  r = CheckTableSparesProgram(At("out/old.csv"), config, dir_ / "nothing");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "the CSV " + At("out/old.csv") + " is the ONNX Runtime library " +
                                   At("out/old.csv") + ": choose -o elsewhere");
}

}  // namespace
}  // namespace velt::classify
