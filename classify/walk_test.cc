#include "classify/walk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/os.h"
#include "testing/file_text.h"
#include "testing/native_path.h"
#include "testing/temp_dir.h"

namespace velt::classify {
namespace {

namespace fs = std::filesystem;

using List = std::vector<std::string>;

// Paths below are written with "/"; the walk writes the platform's own
// separator, which Windows also takes as input besides "/".
bool OnWindows() { return os::Separator() == '\\'; }

// The test's fresh folder, with verbs that build a card in it. Paths are
// given relative to it with "/" and come back in the platform's form, as
// the walk writes them.
class WalkTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    folder_ = os::PathText(dir_.lexically_normal());
  }
  // A folder without permissions gets them back first, so that its
  // entries can be removed.
  void TearDown() override {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir_, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
      }
    }
    TempDirTest::TearDown();
  }

  // The path text of rel in the test's folder.
  std::string At(const std::string& rel) const { return folder_ + os::Separator() + Native(rel); }
  fs::path PathAt(const std::string& rel) const { return os::PathFromText(At(rel)); }

  // Creates an empty file, with its folders.
  void File(const std::string& rel) {
    fs::create_directories(PathAt(rel).parent_path());
    std::ofstream(PathAt(rel), std::ios::binary).put('\0');
    ASSERT_TRUE(fs::is_regular_file(PathAt(rel))) << rel;
  }
  void Folder(const std::string& rel) { fs::create_directories(PathAt(rel)); }
  // Makes a symbolic link at rel; false where tests cannot make links
  // (libstdc++ on Windows cannot), which fails the test elsewhere.
  [[nodiscard]] bool Link(const std::string& target, const std::string& rel) {
    std::error_code ec;
    fs::create_symlink(os::PathFromText(target), PathAt(rel), ec);
    if (!ec) return true;
    EXPECT_TRUE(OnWindows()) << "link " << rel << ": " << ec.message();
    return false;
  }

  // FindJpegs on input, with its messages in *messages.
  List Find(const std::string& input, std::string* messages) {
    Capture sink;
    Result<List> got = FindJpegs(input, sink.get());
    EXPECT_TRUE(got) << got.error().message;
    *messages = sink.Text();
    return got ? *got : List{};
  }

  Result<List> Inputs(const std::string& input, const std::string& csv, bool readonly) {
    Capture sink;
    Result<List> got = ListImages(input, csv, readonly, sink.get());
    EXPECT_EQ(sink.Text(), "");
    return got;
  }

  std::string folder_;  // dir_ as text
};

TEST_F(WalkTest, TakesJpegNamesOnly) {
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
  // A link to a folder is not entered; a link is taken by its name, even
  // when it leads nowhere.
  if (!Link(At("photos"), "card/DCIM/photos")) GTEST_SKIP() << "no links can be made here";
  ASSERT_TRUE(Link(At("photos"), "card/DCIM/album.jpg"));
  ASSERT_TRUE(Link(At("missing.jpg"), "card/DCIM/gone.jpg"));
  ASSERT_TRUE(Link(At("card"), "cardlink"));

  std::string messages;
  EXPECT_EQ(
      Find(At("card"), &messages),
      (List{At("card/DCIM/IMG_0002.JPG"), At("card/DCIM/album.jpg"), At("card/DCIM/gone.jpg")}));
  EXPECT_EQ(Find(At("cardlink"), &messages), List{});
  EXPECT_EQ(messages, "");

  // The input check follows the link; the walk does not.
  Result<List> got = Inputs(At("cardlink"), "out.csv", false);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "no .jpg files under " + At("cardlink"));
  // Written with a trailing separator, the path itself leads through the link.
  got = Inputs(At("cardlink/"), "out.csv", false);
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->size(), 3u);
}

TEST_F(WalkTest, SortsWholePathsByteWise) {
  for (const char* name :
       {"card/IMG_9.JPG", "card/IMG_10.JPG", "card/a.jpg", "card/Z.jpg", "card/DCIM/x.jpg",
        "card/DCIM-2.jpg", "card/DCIM0.jpg", "card/DCIMa.jpg", "card/\xc3\xa9t\xc3\xa9.jpg"}) {
    File(name);
  }
  std::string messages;
  // The separator sorts as its byte, so the folder's image lands between its
  // parent's files, unlike in the walk's own order: "/" between "-" and "0",
  // Windows' "\" between "0" and "a".
  const List slash = {At("card/DCIM-2.jpg"), At("card/DCIM/x.jpg"), At("card/DCIM0.jpg"),
                      At("card/DCIMa.jpg")};
  const List backslash = {At("card/DCIM-2.jpg"), At("card/DCIM0.jpg"), At("card/DCIM/x.jpg"),
                          At("card/DCIMa.jpg")};
  List want = OnWindows() ? backslash : slash;
  for (const char* name : {"IMG_10.JPG", "IMG_9.JPG", "Z.jpg", "a.jpg", "\xc3\xa9t\xc3\xa9.jpg"}) {
    want.push_back(At(std::string("card/") + name));
  }
  EXPECT_EQ(Find(At("card"), &messages), want);
}

TEST_F(WalkTest, JoinsOntoTheInputFolderAsTyped) {
  File("card/DCIM/IMG_0001.JPG");
  std::string messages;
  EXPECT_EQ(Find(folder_ + "/./card//", &messages), List{At("card/DCIM/IMG_0001.JPG")});
  EXPECT_EQ(Find(folder_ + "/card/DCIM/../", &messages), List{At("card/DCIM/IMG_0001.JPG")});
}

// As root the permission bits do not stop the listing; the build runs this
// case again as an unprivileged user.
TEST_F(WalkTest, UnreadableFolder) {
  File("card/A/a.jpg");
  File("card/B/b.jpg");
  File("card/B/sub/c.jpg");
  File("card/C/c.jpg");
  fs::permissions(PathAt("card/B"), fs::perms::none);
  std::error_code ec;
  fs::directory_iterator probe(PathAt("card/B"), ec);
  if (!ec) GTEST_SKIP() << "this user may list a folder without permissions";
  const std::string reason = ec.message();

  std::string messages;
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
  Folder("card-2");
  Folder("other");
  // The same places written relative to the working folder. On Windows the
  // working folder may lie on another drive, where no relative form exists;
  // the test's folder then serves as the working folder.
  const fs::path cwd = fs::current_path();
  std::string rel = os::PathText(fs::relative(os::PathFromText(folder_), cwd));
  if (rel.empty()) {
    fs::current_path(os::PathFromText(folder_));
    rel = ".";
  }
  struct RestoreCwd {
    fs::path folder;
    ~RestoreCwd() {
      std::error_code ec;
      fs::current_path(folder, ec);
    }
  } restore_cwd{cwd};

  struct Place {
    std::string input, csv;
    bool want;
  };
  const Place cases[] = {
      {At("card"), At("card/out.csv"), true},
      {At("card"), At("card/DCIM/out.csv"), true},
      {At("card"), At("card/new/out.csv"), true},  // a folder still to be made
      {At("card"), At("card/..results.csv"), true},
      {At("card"), At("card/DCIM/../x.csv"), true},
      {At("card"), At("card"), true},
      {rel + "/card", rel + "/card/DCIM/out.csv", true},
      {rel + "/card/DCIM/..", rel + "/./card/out.csv", true},
      // Windows finds names in any letter case.
      {At("CARD"), At("card/out.csv"), OnWindows()},
      {At("card"), At("CARD/DCIM/out.csv"), OnWindows()},
      {At("card"), At("out.csv"), false},
      {At("card"), At("..results.csv"), false},
      {At("card"), At("card/../x.csv"), false},
      {At("card"), At("card-2/out.csv"), false},
      {At("card"), At("other/out.csv"), false},
      {At("card"), At("later/out.csv"), false},  // a folder outside still to be made
      {At("card/DCIM"), At("card/out.csv"), false},
      {rel + "/card", rel + "/other/out.csv", false},
      {At("missing"), At("missing/out.csv"), false},  // an input that cannot be resolved
      {At("card"), "Q:/out.csv", false},              // on Windows another drive
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InsideInput(c.input, c.csv), c.want) << c.input << " -o " << c.csv;
  }

  if (!Link(At("card/DCIM"), "into")) GTEST_SKIP() << "no links can be made here";
  ASSERT_TRUE(Link(At("card"), "cardlink"));
  const Place through_links[] = {
      {At("card"), At("into/out.csv"), true},
      {At("cardlink"), At("card/out.csv"), true},
      {At("card"), At("cardlink/DCIM/out.csv"), true},
      {At("cardlink"), At("other/out.csv"), false},
  };
  for (const auto& c : through_links) {
    EXPECT_EQ(InsideInput(c.input, c.csv), c.want) << c.input << " -o " << c.csv;
  }
}

// Clips are counted always and listed only with video, by the pictures'
// rules: any letter case, hidden names and hidden folders left out.
TEST_F(WalkTest, ClipsCountedAndListedWithVideo) {
  File("DCIM/IMG_0001.JPG");
  File("DCIM/CLIP0001.MP4");
  File("DCIM/clip.mov");
  File("DCIM/b.Avi");
  File("DCIM/c.MKV");
  File("DCIM/d.m4v");
  File("DCIM/._CLIP0001.MP4");
  File("DCIM/e.mpg");
  File(".thumbs/x.mp4");
  Result<Media> without = FindMedia(folder_, false);
  ASSERT_TRUE(without);
  EXPECT_EQ(without->files, List({At("DCIM/IMG_0001.JPG")}));
  EXPECT_EQ(without->clips, 5);
  Result<Media> with = FindMedia(folder_, true);
  ASSERT_TRUE(with);
  EXPECT_EQ(with->clips, 5);
  EXPECT_EQ(with->files, List({At("DCIM/CLIP0001.MP4"), At("DCIM/IMG_0001.JPG"), At("DCIM/b.Avi"),
                               At("DCIM/c.MKV"), At("DCIM/clip.mov"), At("DCIM/d.m4v")}));
  // A card of clips only has nothing to classify without video.
  fs::remove(PathAt("DCIM/IMG_0001.JPG"));
  Result<Media> clips_only = ListMedia(folder_, At("out.csv"), false, false);
  ASSERT_FALSE(clips_only);
  EXPECT_EQ(clips_only.error().message, "no .jpg files under " + folder_);
  EXPECT_TRUE(ListMedia(folder_, At("out.csv"), false, true));
}

}  // namespace
}  // namespace velt::classify
