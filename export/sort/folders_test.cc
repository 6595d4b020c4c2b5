/*
 * Tests where pictures are put below the destination, first the path alone and then whole runs
 * over a small card in a temporary folder. The fixture writes the card and a table of items, and
 * its Sort helper runs SortIntoFolders and returns the text written to messages, so that a test
 * can check counts, files and lines together. To act out a second sort, a test changes the table
 * or the files between two calls with the same destination.
 */
#include "export/sort/folders.h"

#include <gtest/gtest.h>

#include "base/os.h"
#include "testing/temp_dir.h"

namespace velt::exporter {
namespace {

namespace fs = std::filesystem;

// Lets the cases be written with "/" whatever the platform's separator is; where that is "/" the
// text comes back unchanged.
std::string Native(std::string_view slashed) {
  std::string out(slashed);
  for (char& c : out) {
    if (c == '/') c = os::Separator();
  }
  return out;
}

// An error outweighs the label: "a/b.jpg" goes to "unreadable" both with no label and with the
// label "deer".
TEST(SortedPathTest, Cases) {
  struct {
    SortItem item;
    std::string want;  // "/" for the separator; an error message otherwise
    bool ok;
  } cases[] = {
      {{"DCIM/100/IMG_1.JPG", "deer", ""}, "deer/DCIM/100/IMG_1.JPG", true},
      {{"IMG_1.JPG", "empty", ""}, "empty/IMG_1.JPG", true},
      {{"a/b.jpg", "", "Not a JPEG file"}, "unreadable/a/b.jpg", true},
      {{"a/b.jpg", "deer", "broken"}, "unreadable/a/b.jpg", true},
      {{"x<&\"'.jpg", "red fox", ""}, "red fox/x<&\"'.jpg", true},
      {{"../up.jpg", "deer", ""}, "file ../up.jpg: not a path inside the card", false},
      {{"a/../../up.jpg", "deer", ""}, "file a/../../up.jpg: not a path inside the card", false},
      {{"/etc/x.jpg", "deer", ""}, "file /etc/x.jpg: not a path inside the card", false},
      {{"", "deer", ""}, "file : not a path inside the card", false},
      {{"a.jpg", "..", ""}, "label ..: not a folder name", false},
      {{"a.jpg", "a/b", ""}, "label a/b: not a folder name", false},
      {{"a.jpg", "", ""}, "label : not a folder name", false},
  };
  for (const auto& c : cases) {
    SortItem item = c.item;
    item.file = Native(item.file);
    // The label is converted too, so that "a/b" holds the separator of the platform the test runs
    // on and is refused there.
    item.label = Native(item.label);
    Result<fs::path> r = SortedPath(item);
    if (c.ok) {
      ASSERT_TRUE(r) << c.item.file << ": " << r.error().message;
      EXPECT_EQ(os::PathText(*r), Native(c.want));
    } else {
      ASSERT_FALSE(r) << c.item.file;
      // The message quotes the converted file or label, so the wanted text is converted the same
      // way.
      EXPECT_EQ(r.error().message, Native(c.want));
    }
  }
}

class SortIntoFoldersTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    card_ = dir_ / "card";
    Put(card_ / "A" / "1.jpg", "one");
    Put(card_ / "B" / "1.jpg", "two");
    Put(card_ / "A" / "2.jpg", "three");
    // Two pictures share the name 1.jpg and the label deer, and only their folders keep them
    // apart. A/gone.jpg is in the table but not written, so a run over these items has one
    // failure.
    items_ = {{Native("A/1.jpg"), "deer", ""},
              {Native("B/1.jpg"), "deer", ""},
              {Native("A/2.jpg"), "empty", ""},
              {Native("A/gone.jpg"), "fox", ""}};
  }
  // A failed ASSERT leaves only this function, not the test that called it.
  void Put(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    Result<os::File> f = os::CreateFile(path, {.mode = 0644});
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->Write(bytes));
    ASSERT_TRUE(f->Close());
  }
  // Runs with three jobs, copies instead of links and no progress line. The result goes into r,
  // replacing what was there, because the return value is taken by the messages.
  std::string Sort(const fs::path& dest, Result<SortCounts>& r) {
    std::FILE* messages = std::tmpfile();
    r = SortIntoFolders({card_, dest, false, 3}, items_, messages, nullptr);
    std::rewind(messages);
    std::string text;
    // c is an int so that EOF stays distinct from the byte 0xFF.
    for (int c; (c = std::fgetc(messages)) != EOF;) text += static_cast<char>(c);
    std::fclose(messages);
    return text;
  }
  fs::path card_;
  std::vector<SortItem> items_;
};

TEST_F(SortIntoFoldersTest, CopiesByLabelAndCountsWhatItMet) {
  const fs::path dest = dir_ / "sorted";
  Result<SortCounts> r = Fail("");
  std::string messages = Sort(dest, r);
  ASSERT_TRUE(r) << r.error().message;
  // One missing picture is counted and does not turn the whole run into an error.
  EXPECT_EQ(CountsText(*r, false), "3 copied, 0 skipped, 0 different, 1 failed");
  EXPECT_EQ(*os::ReadFile(dest / "deer" / "A" / "1.jpg", 1 << 20), "one");
  EXPECT_EQ(*os::ReadFile(dest / "deer" / "B" / "1.jpg", 1 << 20), "two");
  EXPECT_EQ(*os::ReadFile(dest / "empty" / "A" / "2.jpg", 1 << 20), "three");
  EXPECT_EQ(messages, "failed: stat " + os::PathText(card_ / "A" / "gone.jpg") +
                          ": No such file or directory\n");

  // Again, with one copy changed since: the rest is skipped, the changed
  // one kept and reported.
  Put(dest / "deer" / "B" / "1.jpg", "edited");
  messages = Sort(dest, r);
  ASSERT_TRUE(r);
  // Passing true changes only the wording to "linked"; the run made copies. Of the four items A/1
  // and A/2 are skipped, B/1 is different and A/gone fails again.
  EXPECT_EQ(CountsText(*r, true), "0 linked, 2 skipped, 1 different, 1 failed");
  EXPECT_EQ(*os::ReadFile(dest / "deer" / "B" / "1.jpg", 1 << 20), "edited");
  // Messages come in item order: B/1 is the second item and A/gone the last, so "different" stands
  // before "failed".
  EXPECT_TRUE(messages.starts_with("different: " + os::PathText(dest / "deer" / "B" / "1.jpg") +
                                   " is another file; " + os::PathText(card_ / "B" / "1.jpg") +
                                   " not copied\nfailed: "))
      << messages;
}

// A new threshold puts pictures elsewhere: this command's earlier copies
// move with them, and a file it did not make stays where it is.
TEST_F(SortIntoFoldersTest, ResortingMovesItsOwnCopiesOnly) {
  const fs::path dest = dir_ / "sorted";
  Result<SortCounts> r = Fail("");
  Sort(dest, r);
  ASSERT_TRUE(r) << r.error().message;
  // The user's own files in the way: other bytes, and the same bytes with
  // another time.
  Put(dest / "fox" / "A" / "1.jpg", "mine");
  Put(dest / "fox" / "B" / "1.jpg", "two");
  // A copy carries its picture's time, so an hour's difference alone must keep this file from
  // being taken for an earlier copy, although size and bytes agree.
  fs::last_write_time(dest / "fox" / "B" / "1.jpg",
                      fs::last_write_time(card_ / "B" / "1.jpg") - std::chrono::hours(1));
  // Deer and empty change places. The missing picture is left out, so that no failure is counted
  // and no message is due.
  items_ = {{Native("A/1.jpg"), "empty", ""},
            {Native("B/1.jpg"), "empty", ""},
            {Native("A/2.jpg"), "deer", ""}};
  std::string messages = Sort(dest, r);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(CountsText(*r, false), "0 copied, 0 skipped, 0 different, 3 moved, 0 failed");
  EXPECT_EQ(messages, "");
  EXPECT_EQ(*os::ReadFile(dest / "empty" / "A" / "1.jpg", 1 << 20), "one");
  EXPECT_EQ(*os::ReadFile(dest / "empty" / "B" / "1.jpg", 1 << 20), "two");
  EXPECT_EQ(*os::ReadFile(dest / "deer" / "A" / "2.jpg", 1 << 20), "three");
  // Moved means that nothing stays behind under the old label.
  for (const char* gone : {"deer/A/1.jpg", "deer/B/1.jpg", "empty/A/2.jpg"}) {
    EXPECT_FALSE(fs::exists(dest / Native(gone))) << gone;
  }
  EXPECT_EQ(*os::ReadFile(dest / "fox" / "A" / "1.jpg", 1 << 20), "mine");
  EXPECT_EQ(*os::ReadFile(dest / "fox" / "B" / "1.jpg", 1 << 20), "two");
}

TEST_F(SortIntoFoldersTest, RefusesADestinationInsideTheCard) {
  // A card named like a label: its parent as the destination would put
  // the deer into the card.
  fs::rename(card_, dir_ / "deer");
  card_ = dir_ / "deer";
  struct {
    fs::path dest;
    fs::path named;  // the folder the message names
  } cases[] = {
      {card_ / "sorted", card_ / "sorted"},
      {card_, card_},
      {dir_ / "deer" / "A" / ".." / "new", card_ / "A" / ".." / "new"},
      {dir_, dir_ / "deer"},
  };
  for (const auto& c : cases) {
    // Starts as a success, so that a run which wrongly succeeds, or a result left unset, fails the
    // check below.
    Result<SortCounts> r = SortCounts{};
    Sort(c.dest, r);
    ASSERT_FALSE(r) << os::PathText(c.dest);
    // For dir_ itself the message names the label folder that would fall on the card, not the
    // destination. The path with ".." is quoted as it was given.
    EXPECT_EQ(r.error().message, "the folder " + os::PathText(c.named) + " is inside the card " +
                                     os::PathText(card_) + ": choose one elsewhere");
  }
  // The refusal has to come before the destination is made.
  EXPECT_FALSE(fs::exists(card_ / "sorted"));
}

}  // namespace
}  // namespace velt::exporter
