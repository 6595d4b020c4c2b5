/*
 * Exercises the operating-system layer against the real file system and library loader, holding
 * POSIX and Windows to one set of expectations. The tests build what they need under dir_, the
 * folder that comes with the TempDirTest fixture, then compare returned values and often whole
 * error texts, so the operation, path and cause in a message are part of what is pinned down.
 * Where the systems differ, OnWindows() picks the input or the expected result at run time. Checks
 * that need symbolic links come last in their tests, because the skip taken when MakeLink fails
 * ends the test there.
 */
#include "base/os.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "testing/temp_dir.h"

namespace velt::os {
namespace {

namespace fs = std::filesystem;

using OsTest = TempDirTest;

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
  // hardware_concurrency() may return 0 when the count is unknown, so the upper bound is checked
  // only when there is one.
  if (hw > 0) {
    EXPECT_LE(static_cast<unsigned>(n), hw);
  }
}

TEST_F(OsTest, ExclusiveCreateRefusesAnExistingFile) {
  fs::path p = dir_ / "a";
  Result<File> f = CreateFile(p, {.exclusive = true, .mode = 0600});
  ASSERT_TRUE(f) << f.error().message;
  ASSERT_TRUE(f->Write("hello"));
  ASSERT_TRUE(f->Sync());
  ASSERT_TRUE(f->Close());
  // The refusal has to come before anything is cut: the read below still finds the five bytes. Its
  // limit of 5 equals the file's length, which is allowed.
  Result<File> again = CreateFile(p, {.exclusive = true, .mode = 0600});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "open " + PathText(p) + ": File exists");
  Result<std::string> data = ReadFile(p, 5);
  ASSERT_TRUE(data);
  EXPECT_EQ(*data, "hello");
}

TEST_F(OsTest, TruncatingCreateAndReplace) {
  fs::path a = dir_ / "a", b = dir_ / "b";
  // Both pairs deduce to the same type, a path and a const char*, which the braced list needs. The
  // replaced file holds 12 bytes and the new one 3, so text copied over the old contents without
  // cutting them would leave a tail and fail the comparison with "new".
  for (auto [path, text] : {std::pair{a, "new"}, std::pair{b, "old contents"}}) {
    Result<File> f = CreateFile(path, {.mode = 0666});
    ASSERT_TRUE(f) << f.error().message;
    ASSERT_TRUE(f->Write(text));
    ASSERT_TRUE(f->Close());
  }
  ASSERT_TRUE(ReplaceFile(a, b));
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(*ReadFile(b, 100), "new");
  EXPECT_TRUE(SyncFolder(dir_));
}

TEST_F(OsTest, RenameNoReplaceLeavesAnExistingTargetAlone) {
  fs::path from = dir_ / "from", to = dir_ / "to";
  for (auto [path, text] : {std::pair{from, "new"}, std::pair{to, "old"}}) {
    Result<File> f = CreateFile(path, {.exclusive = true, .mode = 0644});
    ASSERT_TRUE(f) << f.error().message;
    ASSERT_TRUE(f->Write(text));
    ASSERT_TRUE(f->Close());
  }
  // The result has three outcomes: true for a move, false for a target that already exists, and an
  // error for everything else. A taken name is thus a successful call with the value false, and
  // both files must keep their contents.
  Result<bool> refused = RenameNoReplace(from, to);
  ASSERT_TRUE(refused) << refused.error().message;
  EXPECT_FALSE(*refused);
  EXPECT_EQ(*ReadFile(from, 16), "new");
  EXPECT_EQ(*ReadFile(to, 16), "old");

  fs::remove(to);
  Result<bool> renamed = RenameNoReplace(from, to);
  ASSERT_TRUE(renamed) << renamed.error().message;
  EXPECT_TRUE(*renamed);
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(*ReadFile(to, 16), "new");

  // With no source the call must report an error; false would wrongly tell the caller that the
  // target's name is taken.
  Result<bool> gone = RenameNoReplace(dir_ / "missing", dir_ / "other");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message, "rename " + PathText(dir_ / "missing") + " " +
                                      PathText(dir_ / "other") + ": No such file or directory");
}

TEST_F(OsTest, ReadFileOfAMissingFile) {
  Result<std::string> r = ReadFile(dir_ / "missing", 100);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "open " + PathText(dir_ / "missing") + ": No such file or directory");
}

TEST_F(OsTest, ReadFileOfAFolder) {
  // POSIX opens a folder and fails to read it; Windows fails to open it, and
  // says the same.
  Result<std::string> r = ReadFile(dir_, 100);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "read " + PathText(dir_) + ": Is a directory");
}

// A run-time test rather than a preprocessor one, so both branches of each choice are compiled on
// every system.
bool OnWindows() { return Separator() == '\\'; }

TEST_F(OsTest, ReadFileRefusesDevicesUnread) {
  // /dev/zero never ends; NUL is Windows' device of that kind.
  const fs::path device = OnWindows() ? "NUL" : "/dev/zero";
  Result<std::string> r = ReadFile(device, 1 << 20);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "read " + PathText(device) + ": not a regular file");
}

TEST_F(OsTest, ReadFileRefusesAFileOverTheLimit) {
  const fs::path p = dir_ / "ten";
  std::ofstream(p, std::ios::binary) << "0123456789";
  // The limit is inclusive: 10 bytes pass with a limit of 10 and fail with 9, and the error then
  // gives both numbers.
  Result<std::string> exact = ReadFile(p, 10);
  ASSERT_TRUE(exact) << exact.error().message;
  EXPECT_EQ(*exact, "0123456789");
  Result<std::string> over = ReadFile(p, 9);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "read " + PathText(p) + ": 10 bytes, more than the limit of 9");
}

TEST_F(OsTest, ReadFileTakesManyChunksAndWatchesTheLimitWhileReading) {
  std::string big(200'000, '\0');
  // The letters repeat every 23 bytes, which does not divide the usual power-of-two chunk sizes,
  // so a repeated or misplaced chunk shows up. At offset 65536, for example, the remainder is 9
  // and the letter is 'j'; a chunk wrongly starting over there would give 'a'.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 23);
  const fs::path p = dir_ / "big";
  std::ofstream(p, std::ios::binary) << big;
  Result<std::string> whole = ReadFile(p, big.size());
  ASSERT_TRUE(whole) << whole.error().message;
  // Comparing inside EXPECT_TRUE keeps a failure from printing both 200,000-byte strings.
  EXPECT_TRUE(*whole == big);

  // A file that says it is empty and then gives more, as one that grows
  // while it is read does; Linux's /proc files are such files.
  if (OnWindows()) return;
  const fs::path grows = "/proc/self/status";
  Result<std::string> r = ReadFile(grows, 10);
  ASSERT_FALSE(r);
  const std::string& message = r.error().message;
  // The byte count in the middle depends on the process and on how much was read, so only the text
  // around it is fixed.
  EXPECT_TRUE(message.starts_with("read /proc/self/status: ")) << message;
  EXPECT_TRUE(message.ends_with(" bytes, more than the limit of 10")) << message;
}

TEST_F(OsTest, LibraryErrorsComeFromTheLoader) {
  // The POSIX loader names the file or symbol in its message; Windows' names
  // only the cause, in one line.
  auto expect_loader_text = [](const std::string& message, const std::string& name) {
    if (OnWindows()) {
      EXPECT_FALSE(message.empty());
      EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;
    } else {
      EXPECT_NE(message.find(name), std::string::npos) << message;
    }
  };
  Result<Library> missing = Library::Open(PathText(dir_ / "nope.so"));
  ASSERT_FALSE(missing);
  expect_loader_text(missing.error().message, "nope.so");

  // A library of the system that every process has loaded.
  Result<Library> system = Library::Open(OnWindows() ? "kernel32.dll" : "libc.so.6");
  ASSERT_TRUE(system) << system.error().message;
  EXPECT_TRUE(system->Find(OnWindows() ? "GetProcAddress" : "malloc"));
  // Neither system library exports this name, so the library is open and only the lookup fails.
  Result<void*> none = system->Find("OrtGetApiBase");
  ASSERT_FALSE(none);
  expect_loader_text(none.error().message, "OrtGetApiBase");
}

// Links are made with std::filesystem, which cannot make them on Windows
// (libstdc++); the cases with links are skipped there.
bool MakeLink(const fs::path& target, const fs::path& link) {
  std::error_code ec;
  fs::create_symlink(target, link, ec);
  // Outside Windows a link that cannot be made fails the test, so the callers' skip cannot hide
  // the problem there.
  EXPECT_TRUE(!ec || OnWindows()) << "link " << PathText(link) << ": " << ec.message();
  return !ec;
}

TEST_F(OsTest, EntryTypeDoesNotFollowLinks) {
  fs::create_directories(dir_ / "folder");
  std::ofstream(dir_ / "file", std::ios::binary) << "x";
  std::error_code ec;
  EXPECT_EQ(EntryType(dir_ / "folder", ec), fs::file_type::directory);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(EntryType(dir_ / "file", ec), fs::file_type::regular);
  EXPECT_FALSE(ec) << ec.message();
  // The same ec served the successful calls above, so this also shows that a failure sets it anew.
  EntryType(dir_ / "missing", ec);
  EXPECT_EQ(ec.message(), "No such file or directory");

  if (!MakeLink(dir_ / "folder", dir_ / "to-folder")) GTEST_SKIP() << "no links can be made here";
  ASSERT_TRUE(MakeLink(dir_ / "file", dir_ / "to-file"));
  ASSERT_TRUE(MakeLink(dir_ / "missing", dir_ / "to-nothing"));
  // The link to nothing is still a symlink without an error, since the entry itself is examined
  // and its target is never looked up.
  for (const char* link : {"to-folder", "to-file", "to-nothing"}) {
    EXPECT_EQ(EntryType(dir_ / link, ec), fs::file_type::symlink) << link;
    EXPECT_FALSE(ec) << link << ": " << ec.message();
  }
}

// Only a regular file is read, with its permission bits; a link is not
// followed and a device is not read (POSIX /dev/null, Windows NUL).
TEST_F(OsTest, ReadRegularFileReadsOnlyRegularFiles) {
  std::ofstream(dir_ / "file", std::ios::binary) << "bytes";
  fs::permissions(dir_ / "file",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Result<RegularFile> file = ReadRegularFile(dir_ / "file", 100);
  ASSERT_TRUE(file) << file.error().message;
  EXPECT_EQ(file->bytes, "bytes");
  // The permissions set above are 0400 + 0200 + 0040 = 0640. Windows keeps just a read-only
  // attribute, and a writable file is reported as 0644.
  EXPECT_EQ(file->mode, OnWindows() ? 0644 : 0640);

  Result<RegularFile> folder = ReadRegularFile(dir_, 100);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message, "read " + PathText(dir_) + ": Is a directory");
  const fs::path device = OnWindows() ? fs::path("NUL") : fs::path("/dev/null");
  Result<RegularFile> null = ReadRegularFile(device, 100);
  ASSERT_FALSE(null);
  EXPECT_EQ(null.error().message, "read " + PathText(device) + ": not a regular file");
  Result<RegularFile> missing = ReadRegularFile(dir_ / "missing", 100);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message,
            "open " + PathText(dir_ / "missing") + ": No such file or directory");

  if (!MakeLink(dir_ / "file", dir_ / "to-file")) GTEST_SKIP() << "no links can be made here";
  Result<RegularFile> link = ReadRegularFile(dir_ / "to-file", 100);
  ASSERT_FALSE(link);
  // This is the text of ELOOP, which a POSIX open with O_NOFOLLOW gives for a link as the last
  // element; hence "open" and not "read".
  EXPECT_EQ(link.error().message,
            "open " + PathText(dir_ / "to-file") + ": Too many levels of symbolic links");
}

TEST_F(OsTest, ResolvePathFollowsEveryLink) {
  fs::create_directories(dir_ / "card" / "DCIM");
  Result<fs::path> card = ResolvePath(dir_ / "card");
  ASSERT_TRUE(card) << card.error().message;
  EXPECT_TRUE(card->is_absolute()) << PathText(*card);
  EXPECT_EQ(card->filename(), "card");
  // Comparing a Result with a path is true only if it holds a value, so an error fails here too.
  // The expected paths build on the resolved card, not on dir_, which may itself be reached
  // through a link.
  EXPECT_EQ(ResolvePath(dir_ / "card" / "DCIM"), *card / "DCIM");
  EXPECT_EQ(ResolvePath(dir_ / "card" / "DCIM" / ".."), *card);

  Result<fs::path> missing = ResolvePath(dir_ / "card" / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message,
            "resolve " + PathText(dir_ / "card" / "missing") + ": No such file or directory");

  // Windows finds a name in any letter case and resolves it to the case
  // the folder has.
  Result<fs::path> upper = ResolvePath(dir_ / "CARD" / "DCIM");
  // Outside Windows this expects a file system that tells "CARD" from "card"; one that ignores
  // case would fail it.
  EXPECT_EQ(upper.has_value(), OnWindows());
  if (upper) {
    EXPECT_EQ(*upper, *card / "DCIM");
  }

  if (!MakeLink(dir_ / "card" / "DCIM", dir_ / "into")) GTEST_SKIP() << "no links can be made here";
  // A chain of two links, into-into to into to card/DCIM, shows that resolving does not stop after
  // the first.
  ASSERT_TRUE(MakeLink(dir_ / "into", dir_ / "into-into"));
  EXPECT_EQ(ResolvePath(dir_ / "into"), *card / "DCIM");
  EXPECT_EQ(ResolvePath(dir_ / "into-into"), *card / "DCIM");
}

}  // namespace
}  // namespace velt::os
