#include "classify/beside.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/os.h"
#include "results/time_format.h"
#include "testing/temp_dir.h"
#include "testing/file_text.h"
#include "testing/temp_number.h"

namespace velt::classify {
namespace {

namespace fs = std::filesystem;

// The file written for a 4000 x 3000 image labelled fox 87 by model forest.
constexpr char kFox4000[] =
    R"([{"Height":3000,"Media":"image","Operator":"velt","Width":4000},)"
    R"([0,4000,0,3000,[{"certainty":87,"filter":"velt-forest","species":"fox"}]]])";

results::ImageResult Classified(std::string label, std::vector<float> p, int64_t w, int64_t h) {
  results::ImageResult r;
  r.label = std::move(label);
  r.probs = std::move(p);
  r.width = w;
  r.height = h;
  return r;
}

// A scratch card whose images are empty files (only their names matter
// here), the rows that go with them, and a model with three classes.
class BesideTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directories(dir_ / "card");
    model_.version = "forest";
    model_.classes = {"empty", "fox", "deer"};
    model_.threshold = 0.5f;
  }

  // The path of rel, written with "/", in the card, in the platform's
  // separators as the walk gives the image paths.
  fs::path PathAt(const std::string& rel) const {
    return (dir_ / "card" / os::PathFromText(rel)).make_preferred();
  }
  std::string At(const std::string& rel) const { return os::PathText(PathAt(rel)); }

  // An image at rel (its folder made too) with its result; returns its path.
  std::string Image(const std::string& rel, results::ImageResult r) {
    fs::path p = PathAt(rel);
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << "jpeg";
    files_.push_back(os::PathText(p));
    rows_.push_back(std::move(r));
    return files_.back();
  }
  std::string Fox4000(const std::string& rel) {
    return Image(rel, Classified("fox", {0.13f, 0.87f, 0.0f}, 4000, 3000));
  }

  static void WriteDataFile(const std::string& path, const std::string& text) {
    std::ofstream(os::PathFromText(path), std::ios::binary) << text;
  }
  static std::string ReadBack(const std::string& path) { return FileText(os::PathFromText(path)); }

  // WriteDataFiles over the images so far, its lines in messages_.
  DataCounts WriteData() {
    Capture sink;
    DataCounts c =
        WriteDataFiles(files_, rows_, model_, std::chrono::system_clock::now(), sink.get());
    messages_ = sink.Text();
    return c;
  }

  model::ModelDescription model_;
  std::vector<std::string> files_;
  std::vector<results::ImageResult> rows_;
  std::string messages_;
};

// The text with the random number of each temporary file name (".tmp"
// and digits) written as ".tmpN".
std::string MaskTempNumbers(std::string text) {
  for (size_t at = 0; (at = text.find(".tmp", at)) != std::string::npos;) {
    at += 4;
    size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end > at) text.replace(at, end - at, "N");
  }
  return text;
}

void ExpectCounts(const DataCounts& got, int64_t created, int64_t added_to, int64_t already_had,
                  int64_t failed) {
  EXPECT_EQ(got.created, created);
  EXPECT_EQ(got.added_to, added_to);
  EXPECT_EQ(got.already_had, already_had);
  EXPECT_EQ(got.failed, failed);
}

TEST_F(BesideTest, FirstRunCreatesFilesSecondRunChangesNothing) {
  const std::string a = Fox4000("DCIM/100/IMG_0001.JPG");
  const std::string b = Image("IMG_0002.jpeg", Classified("empty", {0.9f, 0.05f, 0.05f}, 640, 480));

  ExpectCounts(WriteData(), 2, 0, 0, 0);
  EXPECT_EQ(messages_, "");
  EXPECT_EQ(ReadBack(a + ".data"), kFox4000);
  EXPECT_EQ(ReadBack(b + ".data"),
            R"([{"Height":480,"Media":"image","Operator":"velt","Width":640},)"
            R"([0,640,0,480,[{"certainty":90,"filter":"velt-forest","species":"empty"}]]])");

  // A file that holds this model's label in a form the writer would not
  // produce shows that the second run rewrites nothing.
  const std::string spaced =
      "[ {\"Operator\": \"velt\"},\n  [0, 640, 0, 480, [{\"species\": \"empty\", "
      "\"certainty\": 90.0, \"filter\": \"velt-forest\"}]] ]\n";
  WriteDataFile(b + ".data", spaced);
  ExpectCounts(WriteData(), 0, 0, 2, 0);
  EXPECT_EQ(messages_, "");
  EXPECT_EQ(ReadBack(a + ".data"), kFox4000);
  EXPECT_EQ(ReadBack(b + ".data"), spaced);
}

TEST_F(BesideTest, ADetectorsBoxesAtTheThresholdAreSegmentsInPixels) {
  model_.io.emplace();
  model_.io->output.kind = model::OutputKind::kYolov5;
  model_.io->output.categories = {"animal", "person", "vehicle"};
  model_.classes = {"empty", "person", "vehicle"};
  model_.threshold = 0.2f;
  results::ImageResult boxes = Classified("animal", {0.1f, 0.5f, 0.0f}, 1000, 500);
  boxes.boxes = {{0, 0.9f, 0.5, 0.2, 0.25, 0.5},
                 {1, 0.5f, 0.1, 0.0, 0.2, 1.0},
                 {2, 0.1f, 0.0, 0.0, 1.0, 1.0}};  // below the threshold: no segment
  const std::string a = Image("a.jpg", boxes);
  // Only a box below the threshold: the whole image, labelled as the row says.
  results::ImageResult faint = Classified("empty", {1.0f, 0.0f, 0.1f}, 640, 480);
  faint.boxes = {{2, 0.1f, 0.0, 0.0, 0.5, 0.5}};
  const std::string b = Image("b.jpg", faint);

  ExpectCounts(WriteData(), 2, 0, 0, 0);
  EXPECT_EQ(ReadBack(a + ".data"),
            R"([{"Height":500,"Media":"image","Operator":"velt","Width":1000},)"
            R"([100,300,0,500,[{"certainty":50,"filter":"velt-forest","species":"person"}]],)"
            R"([500,750,100,350,[{"certainty":90,"filter":"velt-forest","species":"animal"}]]])");
  EXPECT_EQ(ReadBack(b + ".data"),
            R"([{"Height":480,"Media":"image","Operator":"velt","Width":640},)"
            R"([0,640,0,480,[{"certainty":100,"filter":"velt-forest","species":"empty"}]]])");
}

TEST_F(BesideTest, AnotherModelVersionAddsASegmentToEveryFile) {
  const std::string a = Fox4000("IMG_0001.JPG");
  const std::string b = Fox4000("cam2/IMG_0002.JPG");
  ExpectCounts(WriteData(), 2, 0, 0, 0);

  model_.version = "forest2";
  ExpectCounts(WriteData(), 0, 2, 0, 0);
  EXPECT_EQ(messages_, "");
  const std::string want =
      R"([{"Height":3000,"Media":"image","Operator":"velt","Width":4000},)"
      R"([0,4000,0,3000,[{"certainty":87,"filter":"velt-forest","species":"fox"}]],)"
      R"([0,4000,0,3000,[{"certainty":87,"filter":"velt-forest2","species":"fox"}]]])";
  EXPECT_EQ(ReadBack(a + ".data"), want);
  EXPECT_EQ(ReadBack(b + ".data"), want);
}

TEST_F(BesideTest, UnclassifiedImageGetsNoFileAndNoCount) {
  results::ImageResult broken;
  broken.error = "decode: not a JPEG file";
  const std::string a = Image("IMG_0001.JPG", broken);
  ExpectCounts(WriteData(), 0, 0, 0, 0);
  EXPECT_EQ(messages_, "");
  EXPECT_FALSE(fs::exists(os::PathFromText(a + ".data")));
}

// The new segment goes after every segment starting at 0 and before the
// later ones; the metadata and the other labels stay as they were.
TEST_F(BesideTest, SegmentsStartingAtFiveAndZeroSurroundTheNewOne) {
  const std::string a = Image("IMG_0001.JPG", Classified("fox", {0.125f, 0.875f, 0}, 640, 480));
  WriteDataFile(a + ".data",
                R"([{"Operator":"someone","Site":"north"},)"
                R"([5,10,0,20,[{"certainty":40,"filter":"other","species":"wolf"}]],)"
                R"([0,100,0,50,[{"certainty":60,"filter":"other","species":"boar","x":[1]}]]])");
  ExpectCounts(WriteData(), 0, 1, 0, 0);
  EXPECT_EQ(messages_, "");
  EXPECT_EQ(ReadBack(a + ".data"),
            R"([{"Operator":"someone","Site":"north"},)"
            R"([0,100,0,50,[{"certainty":60,"filter":"other","species":"boar","x":[1]}]],)"
            R"([0,640,0,480,[{"certainty":88,"filter":"velt-forest","species":"fox"}]],)"
            R"([5,10,0,20,[{"certainty":40,"filter":"other","species":"wolf"}]]])");
}

// A rewritten file keeps the permission bits of the one it replaces,
// whatever they are; a new file gets 0644.
TEST_F(BesideTest, RewrittenFileKeepsItsPermissionBits) {
  if (os::Separator() == '\\') GTEST_SKIP() << "Windows keeps no permission bits but read-only";
  const fs::perms kept[] = {fs::perms::owner_read | fs::perms::owner_write,
                            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                            fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all};
  for (fs::perms p : kept) {
    const std::string image = Fox4000("IMG_" + std::to_string(files_.size()) + ".JPG");
    WriteDataFile(image + ".data", "[{}]");
    fs::permissions(os::PathFromText(image + ".data"), p);
  }
  const std::string made = Fox4000("new.JPG");
  ExpectCounts(WriteData(), 1, 4, 0, 0);
  EXPECT_EQ(messages_, "");
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(fs::status(os::PathFromText(files_[i] + ".data")).permissions(), kept[i]) << i;
  }
  EXPECT_EQ(fs::status(os::PathFromText(made + ".data")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

TEST_F(BesideTest, FilterInALaterSegmentCountsAsAlreadyHad) {
  const std::string a = Fox4000("IMG_0001.JPG");
  const std::string text =
      R"([{},[0,4000,0,3000,[{"certainty":50,"filter":"velt-forest1","species":"fox"}]],)"
      R"([10,20,30,40,[{"certainty":3,"species":"deer"},{"certainty":9,"filter":"velt-forest","species":"fox"}]]])";
  WriteDataFile(a + ".data", text);
  ExpectCounts(WriteData(), 0, 0, 1, 0);
  EXPECT_EQ(messages_, "");
  EXPECT_EQ(ReadBack(a + ".data"), text);
}

// Files that velt must not rewrite: the strict reader rejects them, or
// their first element is no metadata object that a rewrite would keep.
TEST_F(BesideTest, FilesThatCannotBeKeptWholeAreLeftAlone) {
  struct {
    const char* name;
    const char* text;
    const char* message;  // after the path
  } cases[] = {
      {"six", R"([{},[0,1,0,1,[],7]])",
       "invalid segment 1 in @: segment has 6 elements, want exactly 5"},
      {"label", R"([{},[0,1,0,1,[]],[0,1,0,1,[{"certainty":"high"}]]])",
       "invalid segment 2 in @: label 0: field \"certainty\": expected number, got string"},
      {"empty", "[]", "empty .data file"},
      {"number", R"([7,[0,1,0,1,[]]])", "first element is not a metadata object"},
      {"null", R"([null])", "first element is not a metadata object"},
      {"array", R"([[0,1,0,1,[]]])", "first element is not a metadata object"},
      {"huge", R"([{"Width":1e999},[0,1,0,1,[]]])",
       "metadata object cannot be read: number 1e999 is beyond the range of a double"},
  };
  std::string want;
  for (const auto& c : cases) {
    const std::string image = Fox4000(std::string(c.name) + ".jpg");
    WriteDataFile(image + ".data", c.text);
    std::string message = c.message;
    if (size_t at = message.find('@'); at != std::string::npos) {
      message.replace(at, 1, image + ".data");
    }
    want += "velt: .data not written: " + image + ".data " + message + "\n";
  }
  const std::string good = Fox4000("zz.jpg");

  const int64_t n = sizeof cases / sizeof cases[0];
  ExpectCounts(WriteData(), 1, 0, 0, n);
  EXPECT_EQ(messages_, want);
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    EXPECT_EQ(ReadBack(files_[i] + ".data"), cases[i].text) << cases[i].name;
  }
  EXPECT_EQ(ReadBack(good + ".data"), kFox4000);
}

// Images whose folder vanished after the walk, or whose folder is now a
// file: no temporary file can be made there, each image fails with the
// creation error, and the images after them are still written.
TEST_F(BesideTest, FolderThatTakesNoFileFailsEachImageThere) {
  const std::string a = Fox4000("gone/IMG_0001.JPG");
  const std::string b = Fox4000("gone/IMG_0002.JPG");
  const std::string c = Fox4000("file/IMG_0003.JPG");
  const std::string d = Fox4000("IMG_0004.JPG");
  fs::remove_all(dir_ / "card" / "gone");
  fs::remove_all(dir_ / "card" / "file");
  WriteDataFile(At("file"), "not a folder");

  ExpectCounts(WriteData(), 1, 0, 0, 3);
  // Windows finds no path through a file, where POSIX finds no folder.
  const std::string through_file =
      os::Separator() == '\\' ? "No such file or directory" : "Not a directory";
  const std::string got = MaskTempNumbers(messages_);
  EXPECT_EQ(got, "velt: .data not written: " + a + ".data open " + a + ".data" +
                     ": No such file or directory\n"
                     "velt: .data not written: " +
                     b + ".data open " + b + ".data" +
                     ": No such file or directory\n"
                     "velt: .data not written: " +
                     c + ".data open " + c + ".data" + ": " + through_file + "\n");
  EXPECT_EQ(ReadBack(d + ".data"), kFox4000);
}

// Long names: the temporary file's name does not grow with the image's, so
// every annotation file whose name the file system holds is written (up to
// 255 bytes with ".data"), and nothing else stays in the folder.
TEST_F(BesideTest, LongNamesAreWritten) {
  const std::string a = Fox4000("long/" + std::string(231, 'a') + ".JPG");  // 240 with .data
  const std::string b = Fox4000("long/" + std::string(246, 'b') + ".JPG");  // 255 with .data
  ExpectCounts(WriteData(), 2, 0, 0, 0);
  EXPECT_EQ(messages_, "");
  EXPECT_EQ(ReadBack(a + ".data"), kFox4000);
  EXPECT_EQ(ReadBack(b + ".data"), kFox4000);
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(dir_ / "card" / "long")) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 4u);
}

// A name that the file system cannot look up (one character too long once
// ".data" is added) fails with the look-up's error.
TEST_F(BesideTest, LookUpFailureIsReported) {
  const std::string a = Fox4000(std::string(251, 'a') + ".JPG");
  ExpectCounts(WriteData(), 0, 0, 0, 1);
  const std::string head = "velt: .data not written: " + a + ".data ";
  // Windows looks such a name up as missing: the length is checked first.
  EXPECT_EQ(messages_, head + "stat " + a + ".data: " +
                           std::make_error_code(std::errc::filename_too_long).message() + "\n");
}

// What is not a regular file under the annotation file's name is neither
// read nor replaced: a link stays the link it was, whether it leads to a
// file off the card, to nothing or to itself, and the file it leads to is
// not read.
TEST_F(BesideTest, WhatIsNotARegularFileIsLeftAlone) {
  const fs::path outside = dir_ / "outside.data";
  WriteDataFile(os::PathText(outside), "[{}]");
  struct Link {
    std::string name;
    fs::path target;
  };
  std::vector<Link> links = {{"to_file", outside}, {"dangling", dir_ / "nothing"}, {"loop", {}}};
  std::string want;
  std::vector<Link> made;
  for (Link& l : links) {
    const std::string image = Fox4000(l.name + ".JPG");
    if (l.target.empty()) l.target = os::PathFromText(image + ".data");
    std::error_code ec;
    fs::create_symlink(l.target, os::PathFromText(image + ".data"), ec);
    if (ec) {
      // No links here (a Windows account without the right to make them).
      files_.pop_back();
      rows_.pop_back();
      continue;
    }
    want +=
        "velt: .data not written: " + image + ".data read " + image + ".data: not a regular file\n";
    made.push_back(l);
  }
  const std::string folder = Fox4000("folder.JPG");
  fs::create_directory(os::PathFromText(folder + ".data"));
  want +=
      "velt: .data not written: " + folder + ".data read " + folder + ".data: not a regular file\n";

  ExpectCounts(WriteData(), 0, 0, 0, static_cast<int64_t>(made.size()) + 1);
  EXPECT_EQ(messages_, want);
  for (size_t i = 0; i < made.size(); ++i) {
    const fs::path p = os::PathFromText(files_[i] + ".data");
    EXPECT_TRUE(fs::is_symlink(p)) << made[i].name;
    EXPECT_EQ(fs::read_symlink(p), made[i].target) << made[i].name;
  }
  EXPECT_EQ(ReadBack(os::PathText(outside)), "[{}]");
  EXPECT_TRUE(fs::is_directory(os::PathFromText(folder + ".data")));
  EXPECT_TRUE(fs::is_empty(os::PathFromText(folder + ".data")));
}

TEST(DataLabelTest, CertaintyRoundsTheWidenedProbability) {
  model::ModelDescription model;
  model.version = "forest";
  model.classes = {"empty", "fox", "deer"};
  struct {
    std::string label;
    float p;  // of the class the label names (of "empty" when it names none)
    int64_t want;
  } cases[] = {
      {"fox", 0.875f, 88},
      {"fox", 0.125f, 13},
      {"fox", 0.004f, 1},
      {"fox", 1.0f, 100},
      {"deer", 0.0f, 1},
      {"deer", 0.87f, 87},
      {"empty", 0.5f, 50},
      // As floats these lie just below a half: 28.4999996... and 14.4999995...
      {"deer", 0.285f, 28},
      {"fox", 0.145f, 14},
      {"wolf", 0.625f, 63},  // not a class: the probability of "empty"
  };
  for (const auto& c : cases) {
    results::ImageResult r;
    r.label = c.label;
    r.probs = std::vector<float>{0, 0, 0};
    size_t k = c.label == "fox" ? 1 : c.label == "deer" ? 2 : 0;
    (*r.probs)[k] = c.p;
    // The other classes hold a value that would give another certainty.
    for (size_t i = 0; i < 3; ++i) {
      if (i != k) (*r.probs)[i] = 0.33f;
    }
    datafile::Label got = DataLabel(model, "velt-x", r);
    EXPECT_EQ(got.certainty, c.want) << c.label << " " << c.p;
    EXPECT_EQ(got.species, c.label);
    EXPECT_EQ(got.filter, "velt-x");
    EXPECT_EQ(got.call_type, "");
    EXPECT_EQ(got.comment, "");
    EXPECT_FALSE(got.bookmark);
    EXPECT_TRUE(got.extra.empty());
  }
}

// The summary line tells each outcome once, after the failure lines.
TEST_F(BesideTest, WriteBesideWritesTablesThenFilesThenTheSummary) {
  const std::string made = Fox4000("cam1/IMG_0001.JPG");
  const std::string added = Fox4000("cam1/IMG_0002.JPG");
  const std::string had = Fox4000("cam2/IMG_0003.JPG");
  const std::string bad = Fox4000("cam2/IMG_0004.JPG");
  results::ImageResult broken;
  broken.error = "decode: not a JPEG file";
  Image("cam2/IMG_0005.JPG", broken);
  WriteDataFile(added + ".data", "[{},[0,1,0,1,[]]]");
  WriteDataFile(had + ".data",
                R"([{},[0,1,0,1,[{"certainty":1,"filter":"velt-forest","species":"fox"}]]])");
  WriteDataFile(bad + ".data", "[{},[0,1,0]]");

  const auto start = std::chrono::system_clock::now();
  Capture sink;
  Result<> r = WriteBeside(files_, rows_, model_, start, sink.get());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(sink.Text(), "velt: .data not written: " + bad + ".data invalid segment 1 in " + bad +
                             ".data: segment too short\n"
                             "beside the images: preds CSV in 2 folders; .data new 1, added to 1, "
                             "already had velt-forest 1, failed 1\n");
  const std::string table = "preds_velt-forest_" + results::FormatLocalDate(start) + ".csv";
  EXPECT_TRUE(fs::is_regular_file(dir_ / "card" / "cam1" / table));
  EXPECT_TRUE(fs::is_regular_file(dir_ / "card" / "cam2" / table));
  EXPECT_EQ(ReadBack(made + ".data"), kFox4000);
  EXPECT_EQ(
      ReadBack(added + ".data"),
      R"([{},[0,1,0,1,[]],[0,4000,0,3000,[{"certainty":87,"filter":"velt-forest","species":"fox"}]]])");
}

// A table that cannot be written has its line; the annotation files and the
// summary line follow, the summary counting the tables written.
TEST_F(BesideTest, FailedTableIsReportedAndTheAnnotationFilesFollow) {
  const std::string a = Fox4000("IMG_0001.JPG");
  const std::string b = Fox4000("cam2/IMG_0002.JPG");
  const auto start = std::chrono::system_clock::now();
  // A folder where the card's table should go makes its rename fail.
  const std::string name = "preds_velt-forest_" + results::FormatLocalDate(start) + ".csv";
  const fs::path table = dir_ / "card" / name;
  fs::create_directories(table / "inside");

  Capture sink;
  Result<> r = WriteBeside(files_, rows_, model_, start, sink.get());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(WithoutTempNumbers(sink.Text()),
            "velt: preds CSV not written: " + os::PathText(table) + " rename " +
                os::PathText(dir_ / "card" / ("." + name + ".tmpN")) + " " + os::PathText(table) +
                ": Is a directory\n"
                "beside the images: preds CSV in 1 folders; .data new 2, added to 0, already had "
                "velt-forest 0, failed 0\n");
  EXPECT_EQ(ReadBack(a + ".data"), kFox4000);
  EXPECT_EQ(ReadBack(b + ".data"), kFox4000);
  EXPECT_TRUE(fs::is_regular_file(PathAt("cam2/" + name)));
}

}  // namespace
}  // namespace velt::classify
