// Tests of the durable file replacement: the temporary names it tries and
// what it leaves in the folder on success and on failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/os.h"
#include "base/durable_file.h"
#include "base/durable_file_internal.h"
#include "testing/file_text.h"
#include "testing/temp_dir.h"

namespace velt::base {
namespace {

class DurableFileTest : public TempDirFilesTest {
 protected:
  // Numbers for temporary names, handed out in this order; counts the draws.
  std::function<uint64_t()> Numbers(std::vector<uint64_t> numbers) {
    return [this, numbers] { return numbers[std::min(draws_++, numbers.size() - 1)]; };
  }
  size_t draws_ = 0;
};

TEST_F(DurableFileTest, CreatesAndReplaces) {
  std::filesystem::path p = dir_ / "a.data";
  Result<> r = ReplaceFileDurably(p, "first");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(FileText(p), "first");
  r = ReplaceFileDurably(p, "second, longer");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(FileText(p), "second, longer");
  r = ReplaceFileDurably(p, "");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(FileText(p), "");
  EXPECT_EQ(Names(), std::set<std::string>{"a.data"});
}

TEST_F(DurableFileTest, TakenTemporaryNameIsLeftAloneAndAnotherDrawn) {
  std::filesystem::path p = WriteTextFile("a.data", "old");
  WriteTextFile(".a.data.tmp7", "someone else's");
  Result<> r = ReplaceFileDurably(p, "new", 0644, Numbers({7, 7, 42}));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(draws_, 3u);
  EXPECT_EQ(FileText(p), "new");
  EXPECT_EQ(FileText(dir_ / ".a.data.tmp7"), "someone else's");
  EXPECT_EQ(Names(), (std::set<std::string>{"a.data", ".a.data.tmp7"}));
}

TEST_F(DurableFileTest, GivesUpWhenEveryNameIsTaken) {
  std::filesystem::path p = WriteTextFile("a.data", "old");
  WriteTextFile(".a.data.tmp7", "someone else's");
  Result<> r = ReplaceFileDurably(p, "new", 0644, Numbers({7}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "open " + os::PathText(dir_ / ".a.data.tmp7") + ": File exists");
  EXPECT_GT(draws_, 1u);
  EXPECT_EQ(FileText(p), "old");
  EXPECT_EQ(FileText(dir_ / ".a.data.tmp7"), "someone else's");
}

TEST_F(DurableFileTest, CreationErrorIsReturnedWithoutRetrying) {
  Result<> r = ReplaceFileDurably(dir_ / "missing" / "a.data", "new", 0644, Numbers({7, 8}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "open " + os::PathText(dir_ / "missing" / ".a.data.tmp7") +
                                   ": No such file or directory");
  EXPECT_EQ(draws_, 1u);
}

// A failure after the temporary file exists (here the rename, over a
// folder) still removes it.
TEST_F(DurableFileTest, LaterFailureRemovesTheTemporaryFile) {
  std::filesystem::path target = dir_ / "a.data";
  std::filesystem::create_directories(target / "inside");
  Result<> r = ReplaceFileDurably(target, "new", 0644, Numbers({7}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "rename " + os::PathText(dir_ / ".a.data.tmp7") + " " +
                                   os::PathText(target) + ": Is a directory");
  EXPECT_EQ(Names(), std::set<std::string>{"a.data"});
  EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
}

// A link planted under the first temporary name is neither followed nor
// removed: the writer draws another name, and the file the link leads to
// keeps its bytes.
TEST_F(DurableFileTest, PlantedLinkAtATemporaryNameIsNeverFollowed) {
  std::filesystem::path victim = WriteTextFile("victim", "precious");
  std::error_code ec;
  std::filesystem::create_symlink(victim, dir_ / ".a.data.tmp7", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  Result<> r = ReplaceFileDurably(dir_ / "a.data", "new", 0644, Numbers({7, 42}));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(draws_, 2u);
  EXPECT_EQ(FileText(dir_ / "a.data"), "new");
  EXPECT_EQ(FileText(victim), "precious");
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / ".a.data.tmp7"));
}

// The permission bits of a replaced file stay; a new file gets those of a
// file that open() creates here (0666 less the umask), and so does a file
// put in place of a link, whose target is left alone.
TEST_F(DurableFileTest, KeepingModeKeepsTheBitsOfTheFileReplaced) {
  namespace fs = std::filesystem;
  const fs::perms created_here = fs::status(WriteTextFile("reference", "")).permissions();

  fs::path fresh = dir_ / "new.csv";
  Result<> r = ReplaceFileKeepingMode(fresh, "a\n");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(fs::status(fresh).permissions(), created_here);

  fs::path kept = WriteTextFile("kept.csv", "old");
  fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
  const fs::perms before = fs::status(kept).permissions();
  r = ReplaceFileKeepingMode(kept, "new", 0666, Numbers({7}));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(FileText(kept), "new");
  EXPECT_EQ(fs::status(kept).permissions(), before);
  if (os::Separator() == '/') {
    EXPECT_EQ(fs::status(kept).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }

  fs::path target = WriteTextFile("target", "outside");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  std::error_code ec;
  fs::create_symlink(target, dir_ / "link.csv", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  r = ReplaceFileKeepingMode(dir_ / "link.csv", "table");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_FALSE(fs::is_symlink(dir_ / "link.csv"));
  EXPECT_EQ(FileText(dir_ / "link.csv"), "table");
  EXPECT_EQ(fs::status(dir_ / "link.csv").permissions(), created_here);
  EXPECT_EQ(FileText(target), "outside");
  EXPECT_EQ(Names(),
            (std::set<std::string>{"kept.csv", "link.csv", "new.csv", "reference", "target"}));
}

// A temporary file that cannot be created reads as the creation of the file
// itself; when every name is taken the message still names the last one.
TEST_F(DurableFileTest, KeepingModeNamesTheFileWhenItCannotBeCreated) {
  Result<> r = ReplaceFileKeepingMode(dir_ / "missing" / "a.csv", "new", 0666, Numbers({7}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "open " + os::PathText(dir_ / "missing" / "a.csv") + ": No such file or directory");

  WriteTextFile(".a.csv.tmp7", "someone else's");
  r = ReplaceFileKeepingMode(dir_ / "a.csv", "new", 0666, Numbers({7}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "open " + os::PathText(dir_ / ".a.csv.tmp7") + ": File exists");
}

// Each writer uses its own temporary file: the file ends whole, holding what
// one of them wrote last, and no temporary file is left.
TEST_F(DurableFileTest, ConcurrentWritersOfOnePath) {
  std::filesystem::path p = dir_ / "a.data";
  constexpr int kWriters = 4, kWrites = 50;
  std::vector<std::string> contents;
  for (int w = 0; w < kWriters; ++w) contents.emplace_back(4096, static_cast<char>('a' + w));
  std::vector<int> failures(kWriters, 0);
  {
    std::vector<std::jthread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&, w] {
        for (int i = 0; i < kWrites; ++i) {
          if (!ReplaceFileDurably(p, contents[w])) ++failures[w];
        }
      });
    }
  }
  EXPECT_EQ(failures, std::vector<int>(kWriters, 0));
  std::string last = FileText(p);
  EXPECT_NE(std::find(contents.begin(), contents.end(), last), contents.end()) << last.size();
  EXPECT_EQ(Names(), std::set<std::string>{"a.data"});
}

// Staged files are whole under their temporary names and leave the files
// they replace as they were until each commit; an uncommitted one leaves
// nothing behind.
TEST_F(DurableFileTest, StagedFilesTakeTheirNamesOnlyWhenCommitted) {
  std::filesystem::path a = WriteTextFile("a.data", "old a");
  std::filesystem::path b = dir_ / "b.data";
  Result<StagedFile> sa = StagedFile::Stage(a, "new a", 0644, Numbers({1}));
  Result<StagedFile> sb = StagedFile::Stage(b, "new b", 0644, Numbers({2}));
  ASSERT_TRUE(sa) << sa.error().message;
  ASSERT_TRUE(sb) << sb.error().message;
  EXPECT_EQ(sa->target(), a);
  EXPECT_EQ(sa->temporary(), dir_ / ".a.data.tmp1");
  EXPECT_EQ(FileText(dir_ / ".a.data.tmp1"), "new a");
  EXPECT_EQ(FileText(a), "old a");
  EXPECT_EQ(Names(), (std::set<std::string>{"a.data", ".a.data.tmp1", ".b.data.tmp2"}));

  ASSERT_TRUE(sa->Commit());
  EXPECT_EQ(FileText(a), "new a");
  { StagedFile dropped = std::move(*sb); }
  EXPECT_EQ(Names(), std::set<std::string>{"a.data"});
  EXPECT_TRUE(os::SyncFolder(dir_));
}

// Many files staged on several threads: the results in the order given,
// one call of done per file, a failure only where its folder is missing.
TEST_F(DurableFileTest, StageFilesOnSeveralThreads) {
  constexpr int kFiles = 40;
  std::vector<FileToStage> files;
  for (int i = 0; i < kFiles; ++i) {
    std::filesystem::path folder = i == 17 ? dir_ / "missing" : dir_;
    files.push_back({folder / ("f" + std::to_string(i)), std::string(100 + i, 'x'), 0644});
  }
  int calls = 0;
  std::vector<Result<StagedFile>> staged = StageFiles(files, 6, [&calls] { ++calls; });
  EXPECT_EQ(calls, kFiles);
  ASSERT_EQ(staged.size(), size_t{kFiles});
  std::set<std::string> want;
  for (int i = 0; i < kFiles; ++i) {
    if (i == 17) {
      ASSERT_FALSE(staged[i]);
      EXPECT_TRUE(staged[i].error().message.starts_with("open " + os::PathText(dir_ / "missing")))
          << staged[i].error().message;
      continue;
    }
    ASSERT_TRUE(staged[i]) << i << ": " << staged[i].error().message;
    EXPECT_EQ(staged[i]->target(), files[i].path);
    ASSERT_TRUE(staged[i]->Commit());
    EXPECT_EQ(FileText(files[i].path), files[i].contents);
    want.insert("f" + std::to_string(i));
  }
  staged.clear();
  EXPECT_EQ(Names(), want);
}

// The names of the writer's own temporary files, and names that only look
// alike: another program's, or ones the writer never makes.
TEST(TemporaryFileTargetTest, KnowsTheWritersOwnNames) {
  const struct {
    const char* name;
    std::optional<std::string> target;
  } cases[] = {
      {".IMG_0013.JPG.data.tmp1658867332", "IMG_0013.JPG.data"},
      {".a.tmp0", "a"},
      {".x.tmp.tmp12", "x.tmp"},
      {"..tmp7", std::nullopt},  // no name
      {".b.tmp12345678901234567890", "b"},
      {".b.tmp123456789012345678901", std::nullopt},  // 21 digits
      {".IMG_0013.JPG.data.tmp", std::nullopt},
      {".IMG_0013.JPG.data.tmp12a", std::nullopt},
      {".IMG_0013.JPG.data.tmp-1", std::nullopt},
      {".IMG_0013.JPG.data.TMP12", std::nullopt},
      {"IMG_0013.JPG.data.tmp12", std::nullopt},
      {".tmp12", std::nullopt},
      {"", std::nullopt},
      {".IMG_0013.JPG.data.tmp12~", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TemporaryFileTarget(c.name), c.target) << c.name;
}

// The names the writer gives its temporary files read back as their target:
// a folder in the target's place stops the rename, whose error names the
// temporary file.
TEST_F(DurableFileTest, TemporaryNamesReadBackAsTheirTarget) {
  const std::filesystem::path p = dir_ / "x.data";
  std::filesystem::create_directories(p / "inside");
  for (uint64_t n : {uint64_t{0}, uint64_t{4294967295u}, uint64_t{18446744073709551615u}}) {
    draws_ = 0;
    Result<> r = ReplaceFileDurably(p, "x", 0644, Numbers({n}));
    ASSERT_FALSE(r);
    const std::string& m = r.error().message;
    const std::string folder = os::PathText(dir_) + os::Separator();
    ASSERT_TRUE(m.starts_with("rename " + folder)) << m;
    const std::string tmp = m.substr(7 + folder.size(), m.find(' ', 7) - 7 - folder.size());
    EXPECT_EQ(tmp, ".x.data.tmp" + std::to_string(n));
    EXPECT_EQ(TemporaryFileTarget(tmp), "x.data") << tmp;
  }
}

TEST(ShortTemporaryNameTest, FixedLengthAndRecognised) {
  EXPECT_EQ(ShortTemporaryName(0), ".velt-00000000.tmp");
  EXPECT_EQ(ShortTemporaryName(0x1234abcdu), ".velt-1234abcd.tmp");
  EXPECT_EQ(ShortTemporaryName(0xffffffff0000002au), ".velt-0000002a.tmp");
  struct {
    const char* name;
    bool want;
  } cases[] = {
      {".velt-1234abcd.tmp", true},   {".velt-1234ABCD.tmp", false}, {".velt-1234abc.tmp", false},
      {".velt-1234abcde.tmp", false}, {"velt-1234abcd.tmp", false},  {".velt-1234abcg.tmp", false},
      {".velt-1234abcd.tmp1", false}, {".x.data.tmp12", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsShortTemporaryName(c.name), c.want) << c.name;
}

// A short name is the same for every target: a taken one is drawn again,
// and a creation failure names the target, not the temporary file.
TEST_F(DurableFileTest, ShortTemporaryNames) {
  const std::filesystem::path p = dir_ / (std::string(250, 'n') + ".data");
  WriteTextFile(ShortTemporaryName(7), "someone else's");
  Result<StagedFile> s =
      StagedFile::StageWith(p, "new", 0600, 0644, false, Numbers({7, 8}), TemporaryNaming::kShort);
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(s->temporary(), dir_ / ".velt-00000008.tmp");
  ASSERT_TRUE(s->Commit());
  EXPECT_EQ(FileText(p), "new");
  EXPECT_EQ(FileText(dir_ / ShortTemporaryName(7)), "someone else's");

  const std::filesystem::path missing = dir_ / "missing" / "a.data";
  Result<StagedFile> m =
      StagedFile::StageWith(missing, "x", 0600, 0644, false, Numbers({1}), TemporaryNaming::kShort);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().message, "open " + os::PathText(missing) + ": No such file or directory");
}

}  // namespace
}  // namespace velt::base
