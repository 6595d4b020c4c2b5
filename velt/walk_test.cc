/*
 * Checks path cleaning and joining, the walk that lists a folder's images, and the checks on a
 * run's input folder and CSV path. The path tests compare text alone, while the others use a
 * fixture that builds a small tree of files, folders and links in a temporary folder and removes
 * it afterwards. Its helpers run the walk or the input check with a temporary file as message
 * stream, then read that file back, so a test can compare both the paths and the printed lines.
 * Expected paths are built from the same folder text as the inputs, which makes every comparison
 * one of exact bytes.
 */
#include "velt/walk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "base/os.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

using List = std::vector<std::string>;

// These paths need not exist: ".." is settled on the text, so "card/DCIM/.." plus "x.jpg" gives
// "card/x.jpg" without a look at the disk.
TEST(PathTest, CleanAndJoin) {
  struct {
    const char* folder;
    const char* name;
    const char* want;
  } cases[] = {
      {"./card/", "DCIM", "card/DCIM"},
      {"card//DCIM", "IMG_0001.JPG", "card/DCIM/IMG_0001.JPG"},
      {".", "DCIM", "DCIM"},
      {"/", "DCIM", "/DCIM"},
      {"//mnt/card/", "x.jpg", "/mnt/card/x.jpg"},
      {"../card", "x.jpg", "../card/x.jpg"},
      {"card/DCIM/..", "x.jpg", "card/x.jpg"},
      {"card/..", "..", ".."},
      {"../../a/..", "b", "../../b"},
      {"/..", "x", "/x"},
      {"", "card/", "card"},
      {"", "", "."},
      {"card", "", "card"},
      {"a/./b/./", ".", "a/b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JoinPath(c.folder, c.name), c.want) << c.folder << " + " << c.name;
  }
  EXPECT_EQ(CleanPath(""), ".");
  // Nothing lies above the root, so surplus ".." parts vanish here. In a relative path they must
  // stay: in "a/../.." the first cancels "a" and the second is left over.
  EXPECT_EQ(CleanPath("/../.."), "/");
  EXPECT_EQ(CleanPath("./"), ".");
  EXPECT_EQ(CleanPath("a/../.."), "..");
}

// A temporary folder for one test, with verbs that build a card in it.
class WalkTest : public ::testing::Test {
 protected:
  // The test's name is part of the folder's name, so two tests of this fixture never share a tree.
  // A leftover of the same name is cleared first, since stray files would show up in the lists.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = os::PathText(fs::temp_directory_path()) + "/velt_walk_test_" +
           std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" + info->name();
    RemoveAll();
    fs::create_directories(dir_);
  }
  void TearDown() override { RemoveAll(); }

  // A folder without permissions cannot be listed, and so not emptied, by its owner. The loop
  // therefore gives each folder its owner permissions back before the iterator's next step enters
  // it. Links are left out because changing permissions through one would alter its target.
  void RemoveAll() {
    std::error_code ec;
    if (!fs::exists(dir_, ec)) return;
    for (auto it = fs::recursive_directory_iterator(dir_, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
      }
    }
    fs::remove_all(dir_, ec);
  }

  // The path text of rel in the test's folder.
  std::string At(const std::string& rel) const { return dir_ + "/" + rel; }

  // Creates an empty file, with its folders.
  void File(const std::string& rel) {
    fs::create_directories(fs::path(At(rel)).parent_path());
    // The content is one zero byte, not a picture; the expectations here depend on names and
    // places alone.
    std::ofstream(At(rel), std::ios::binary).put('\0');
    ASSERT_TRUE(fs::is_regular_file(At(rel))) << rel;
  }
  void Folder(const std::string& rel) { fs::create_directories(At(rel)); }
  // The target is stored as given and need not exist. A relative one would be resolved from the
  // link's own folder, which is why callers pass full paths.
  void Link(const std::string& target, const std::string& rel) {
    fs::create_symlink(target, At(rel));
  }

  // findJpegs on input, with its messages in *messages.
  List Find(const std::string& input, std::string* messages) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> sink(std::tmpfile(), std::fclose);
    Result<List> got = findJpegs(input, sink.get());
    // The streamed text is evaluated only when the check fails, so error() is not called on a
    // success.
    EXPECT_TRUE(got) << got.error().message;
    *messages = Read(sink.get());
    return got ? *got : List{};
  }

  // Whatever the outcome, the check must print nothing; its error goes back to the test in the
  // result.
  Result<List> Inputs(const std::string& input, const std::string& csv, bool readonly) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> sink(std::tmpfile(), std::fclose);
    Result<List> got = inputs(input, csv, readonly, sink.get());
    EXPECT_EQ(Read(sink.get()), "");
    return got;
  }

  static std::string Read(std::FILE* f) {
    std::string text;
    // C requires a flush or a reposition between writing and reading one stream; the rewind then
    // starts the reading at the first byte.
    std::fflush(f);
    std::rewind(f);
    char buf[512];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    return text;
  }

  std::string dir_;
};

TEST_F(WalkTest, TakesJpegNamesOnly) {
  // Case does not matter, but the ending must be .jpg or .jpeg after a name that does not start
  // with a dot. Four of these twelve names qualify.
  for (const char* name : {"IMG_0001.JPG", "img.jpeg", "Photo.Jpg", "b.JPEG", "._IMG_0001.JPG",
                           "img.jpe", "img.jfif", "img.jpg.txt", ".jpg", "jpg", "img.", "img"}) {
    File(std::string("card/") + name);
  }
  Folder("card/folder.jpg");  // a folder is walked, never taken
  File("card/folder.jpg/inner.jpg");

  std::string messages;
  EXPECT_EQ(Find(At("card"), &messages),
            (List{At("card/IMG_0001.JPG"), At("card/Photo.Jpg"), At("card/b.JPEG"),
                  At("card/folder.jpg/inner.jpg"), At("card/img.jpeg")}));
  EXPECT_EQ(messages, "");
}

TEST_F(WalkTest, SkipsHiddenFoldersBelowTheInputFolder) {
  File(".card/DCIM/IMG_0001.JPG");
  File(".card/DCIM/.thumbnails/IMG_0001.JPG");
  File(".card/.Trashes/501/IMG_0002.JPG");

  std::string messages;
  EXPECT_EQ(Find(At(".card"), &messages), List{At(".card/DCIM/IMG_0001.JPG")});
  // Hidden folders above the input folder do not matter either.
  EXPECT_EQ(Find(At(".card/DCIM"), &messages), List{At(".card/DCIM/IMG_0001.JPG")});
  EXPECT_EQ(messages, "");
}

TEST_F(WalkTest, VisitsLinksAsFilesWithoutFollowingThem) {
  File("photos/IMG_0001.JPG");
  File("card/DCIM/IMG_0002.JPG");
  Link(At("photos"), "card/DCIM/photos");          // a link to a folder is not entered
  Link(At("photos"), "card/DCIM/album.jpg");       // a link is taken by its name
  Link(At("missing.jpg"), "card/DCIM/gone.jpg");  // even when it leads nowhere
  Link(At("card"), "cardlink");

  std::string messages;
  EXPECT_EQ(Find(At("card"), &messages),
            (List{At("card/DCIM/IMG_0002.JPG"), At("card/DCIM/album.jpg"),
                  At("card/DCIM/gone.jpg")}));
  // The link itself counts as a file here, and its name has no JPEG ending.
  EXPECT_EQ(Find(At("cardlink"), &messages), List{});
  EXPECT_EQ(messages, "");

  // The input check follows the link; the walk does not.
  Result<List> got = Inputs(At("cardlink"), "out.csv", false);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "no .jpg files under " + At("cardlink"));
  // Written with a trailing separator, the path itself leads through the link.
  got = Inputs(At("cardlink/"), "out.csv", false);
  ASSERT_TRUE(got) << got.error().message;
  // The same three paths as in the walk of the folder itself: the image and the two links named
  // .jpg.
  EXPECT_EQ(got->size(), 3u);
}

TEST_F(WalkTest, SortsWholePathsByteWise) {
  // "IMG_10" comes before "IMG_9" because "1" is below "9", and capitals come before small
  // letters. The accented name starts with byte 0xC3, which must compare as unsigned to land after
  // all ASCII names.
  for (const char* name : {"card/IMG_9.JPG", "card/IMG_10.JPG", "card/a.jpg", "card/Z.jpg",
                           "card/DCIM/x.jpg", "card/DCIM-2.jpg", "card/DCIM0.jpg",
                           "card/\xc3\xa9t\xc3\xa9.jpg"}) {
    File(name);
  }
  std::string messages;
  // "/" sorts between "-" and "0", so the folder's image lands between its
  // parent's files, unlike in the walk's own order.
  EXPECT_EQ(Find(At("card"), &messages),
            (List{At("card/DCIM-2.jpg"), At("card/DCIM/x.jpg"), At("card/DCIM0.jpg"),
                  At("card/IMG_10.JPG"), At("card/IMG_9.JPG"), At("card/Z.jpg"),
                  At("card/a.jpg"), At("card/\xc3\xa9t\xc3\xa9.jpg")}));
}

TEST_F(WalkTest, JoinsOntoTheInputFolderAsTyped) {
  File("card/DCIM/IMG_0001.JPG");
  std::string messages;
  // The "." part, the doubled separator and, below, the ".." must be gone from the listed paths.
  EXPECT_EQ(Find(dir_ + "/./card//", &messages), List{At("card/DCIM/IMG_0001.JPG")});
  EXPECT_EQ(Find(dir_ + "/card/DCIM/../", &messages), List{At("card/DCIM/IMG_0001.JPG")});
}

// As root the permission bits do not stop the listing; the build runs this
// case again as an unprivileged user.
TEST_F(WalkTest, UnreadableFolder) {
  File("card/A/a.jpg");
  File("card/B/b.jpg");
  File("card/B/sub/c.jpg");
  File("card/C/c.jpg");
  fs::permissions(At("card/B"), fs::perms::none);
  // The probe runs after the permissions are taken away. It shows whether they bind this user, and
  // supplies the system's own wording for the expected message.
  std::error_code ec;
  fs::directory_iterator probe(At("card/B"), ec);
  if (!ec) GTEST_SKIP() << "this user may list a folder without permissions";
  const std::string reason = ec.message();

  std::string messages;
  // One unreadable folder does not end the walk: C, which sorts after B, is still listed.
  EXPECT_EQ(Find(At("card"), &messages), (List{At("card/A/a.jpg"), At("card/C/c.jpg")}));
  EXPECT_EQ(messages, "velt: skipping " + At("card/B") + " " + reason + "\n");

  // The input folder itself: skipped with one line, then nothing was found.
  EXPECT_EQ(Find(At("card/B"), &messages), List{});
  EXPECT_EQ(messages, "velt: skipping " + At("card/B") + " " + reason + "\n");
}

TEST_F(WalkTest, InputsChecksInOrder) {
  File("card/DCIM/IMG_0001.JPG");
  File("card/notes.txt");
  File("empty/DCIM/notes.txt");
  const std::string card = At("card"), empty = At("empty");
  // The empty folder with a CSV inside it breaks two rules under readonly; the CSV error must win,
  // so that check precedes the search for images. Messages quote the input as typed, trailing
  // separator included.
  struct {
    std::string input, csv;
    bool readonly;
    std::string err;  // empty: success
  } cases[] = {
      {card, At("out.csv"), true, ""},
      {card, At("card/out.csv"), false, ""},
      {At("missing"), At("out.csv"), false, At("missing") + " is not a folder"},
      {At("card/notes.txt"), At("card/out.csv"), true, At("card/notes.txt") + " is not a folder"},
      {"", "out.csv", false, " is not a folder"},
      {card, At("card/out.csv"), true,
       "the CSV " + At("card/out.csv") +
           " would be written inside the input folder (-readonly): choose -o elsewhere"},
      {empty, At("empty/out.csv"), true,
       "the CSV " + At("empty/out.csv") +
           " would be written inside the input folder (-readonly): choose -o elsewhere"},
      {empty, At("out.csv"), true, "no .jpg files under " + empty},
      {empty + "/", At("out.csv"), false, "no .jpg files under " + empty + "/"},
  };
  for (const auto& c : cases) {
    std::string label = c.input + " -o " + c.csv + (c.readonly ? " -readonly" : "");
    Result<List> got = Inputs(c.input, c.csv, c.readonly);
    if (c.err.empty()) {
      // ASSERT rather than EXPECT, because reading the value of a failed result, or the error of a
      // good one, is undefined.
      ASSERT_TRUE(got) << label << ": " << got.error().message;
      EXPECT_EQ(*got, List{At("card/DCIM/IMG_0001.JPG")}) << label;
    } else {
      ASSERT_FALSE(got) << label;
      EXPECT_EQ(got.error().message, c.err) << label;
    }
  }
}

TEST_F(WalkTest, InsideInput) {
  Folder("card/DCIM");
  // Shares its first letters with "card", so a bare text prefix test would wrongly place it
  // inside.
  Folder("card-2");
  Folder("other");
  Link(At("card/DCIM"), "into");
  Link(At("card"), "cardlink");
  // The same places written relative to the working folder.
  const std::string rel = os::PathText(fs::relative(dir_, fs::current_path()));
  // The relative path comes out empty when the two places have no common root, such as different
  // drives.
  ASSERT_FALSE(rel.empty());

  // What counts is where the file would land: "into/out.csv" ends up in card/DCIM through the
  // link, while "card/../x.csv" leaves the folder. A name that merely begins with two dots, like
  // "..results.csv", is no step upwards.
  struct {
    std::string input, csv;
    bool want;
  } cases[] = {
      {At("card"), At("card/out.csv"), true},
      {At("card"), At("card/DCIM/out.csv"), true},
      {At("card"), At("card/new/out.csv"), true},  // a folder still to be made
      {At("card"), At("card/..results.csv"), true},
      {At("card"), At("card/DCIM/../x.csv"), true},
      {At("card"), At("card"), true},
      {At("card"), At("into/out.csv"), true},
      {At("cardlink"), At("card/out.csv"), true},
      {At("card"), At("cardlink/DCIM/out.csv"), true},
      {rel + "/card", rel + "/card/DCIM/out.csv", true},
      {rel + "/card/DCIM/..", rel + "/./card/out.csv", true},
      {At("card"), At("out.csv"), false},
      {At("card"), At("..results.csv"), false},
      {At("card"), At("card/../x.csv"), false},
      {At("card"), At("card-2/out.csv"), false},
      {At("card"), At("other/out.csv"), false},
      {At("card"), At("later/out.csv"), false},  // a folder outside still to be made
      {At("card/DCIM"), At("card/out.csv"), false},
      {rel + "/card", rel + "/other/out.csv", false},
      {At("missing"), At("missing/out.csv"), false},  // an input that cannot be resolved
  };
  for (const auto& c : cases) {
    EXPECT_EQ(insideInput(c.input, c.csv), c.want) << c.input << " -o " << c.csv;
  }
}

}  // namespace
}  // namespace velt
