/*
 * Checks the result tables by writing them into a scratch folder and comparing the text read back,
 * besides testing the cell, quoting and file-name functions directly. The fixture supplies a card
 * folder with cam2 inside and a model of three classes; a test fills files_ and rows_, calls a
 * writer, then reads the table or lists the folder. The writers pair files_ and rows_ by index, so
 * the two must stay in step. Folder listings are compared whole, which also shows that no
 * temporary file or stray table stays behind.
 */
#include "results/run_table_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/durable_file.h"
#include "base/os.h"
#include "results/csv.h"
#include "testing/file_text.h"
#include "testing/native_path.h"
#include "testing/temp_number.h"
#include "testing/temp_dir.h"

namespace velt::results {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace std::chrono_literals;

// Calendar fields become a day count, to which the clock fields are added. No time zone enters, so
// a table shows the same digits that were passed in.
CaptureTime at(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
}

// p holds one probability per class in the model's class order. The label is taken as given and
// not worked out from p, so a test that wants a consistent row must pass matching values. The
// error stays empty, which marks the row as readable.
ImageResult Classified(std::string label, std::vector<float> p, std::optional<CaptureTime> t = {}) {
  ImageResult r;
  r.label = std::move(label);
  r.probs = std::move(p);
  // The time counts only when has_time is set with it; without t the time cell comes out blank.
  if (t) {
    r.time = *t;
    r.has_time = true;
  }
  r.width = 1920;
  r.height = 1080;
  return r;
}

// Label and probabilities stay unset, so these cells are blank in the tables. A time may still be
// given, for a file whose capture time was read although its picture was not.
ImageResult Unreadable(std::string err, std::optional<CaptureTime> t = {}) {
  ImageResult r;
  r.error = std::move(err);
  if (t) {
    r.time = *t;
    r.has_time = true;
  }
  return r;
}

// A scratch folder holding an image card, and a model with three classes.
class OutTest : public TempDirTest {
 protected:
  // The base class sets up first because the lines after it build on dir_. "empty" stands first
  // among the classes since p_animal is taken as 1 - p[0].
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directories(dir_ / "card" / "cam2");
    model_.version = "v1";
    model_.classes = {"empty", "deer", "fox"};
    model_.threshold = 0.5f;
  }

  std::string card() const { return os::PathText(dir_ / "card"); }
  // rel is written with forward slashes and passed through Native, so that the paths made here
  // agree with expected texts built the same way.
  std::string image(const std::string& rel) const {
    return os::PathText(dir_ / "card" / os::PathFromText(Native(rel)));
  }

  // Images on the card: their bytes do not matter here, only that they are there.
  void Place(const std::vector<std::string>& files) {
    // The unnamed stream closes at the end of its statement, so each file is complete before the
    // next one. The parent folder must exist already, as opening a stream creates none.
    for (const std::string& f : files)
      std::ofstream(os::PathFromText(f), std::ios::binary) << "jpeg";
  }

  // Three images: one in the card itself, two in cam2, one of them broken.
  void ThreeImages() {
    // The probabilities are sums of powers of two, so floats hold them exactly and the expected
    // cells involve no rounding. The error text has both quotes and a comma, to send it through
    // the CSV quoting.
    files_ = {image("IMG_0001.JPG"), image("cam2/IMG_0002.JPG"), image("cam2/IMG_0003.JPG")};
    rows_ = {Classified("deer", {0.25f, 0.5f, 0.25f}, at(2024, 5, 1, 6, 7, 8)),
             Classified("empty", {0.75f, 0.125f, 0.125f}),
             Unreadable("decode: bad \"Huffman\" table, giving up", at(2024, 5, 2, 23, 59, 59))};
    Place(files_);
  }

  // Names only, files and subfolders alike, without going deeper. They are sorted because a
  // directory iterator gives no fixed order; the sort is by byte, so "IMG_0001.JPG" comes before
  // "cam2".
  std::vector<std::string> list(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
      names.push_back(os::PathText(e.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // rows_[i] is the result for files_[i].
  model::ModelDescription model_;
  std::vector<std::string> files_;
  std::vector<ImageResult> rows_;
};

// A true tie needs a value that binary holds exactly, such as 1/32 = 0.03125 or 3/32 = 0.09375.
// The other values near a half go to the side on which the stored float lies.
TEST(ProbText, FourDecimalsFromTheExactFloat) {
  struct {
    float p;
    const char* want;
  } cases[] = {
      {0.5f, "0.5000"},      {1.0f, "1.0000"},   {0.03125f, "0.0312"},  // tie to even, down
      {0.09375f, "0.0938"},                                             // tie to even, up
      {0.99995f, "0.9999"},                                             // held as 0.99994999...
      {0.0f, "0.0000"},      {1e-30f, "0.0000"}, {1e-45f, "0.0000"},    // tiny, no exponent
      {0.00005f, "0.0000"},                                             // held below the tie
      {0.00015f, "0.0002"},                                             // held above the tie
      {0.123456f, "0.1235"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProbabilityText(c.p), c.want) << "p = " << c.p;
  }
}

// The expected cells are time, label, p_animal, one probability for each of the three classes, and
// error: seven in all. The file name is not among them, as the table functions put it in front.
TEST_F(OutTest, RecordCells) {
  struct {
    const char* name;
    ImageResult r;
    Record want;
  } cases[] = {
      {"classified with time",
       Classified("deer", {0.25f, 0.5f, 0.25f}, at(2024, 5, 1, 6, 7, 8)),
       {"2024-05-01 06:07:08", "deer", "0.7500", "0.2500", "0.5000", "0.2500", ""}},
      // 1 - 0.00005f in single precision is 0.99994999...; in double it would round to 1.0000.
      {"p_animal in single precision",
       Classified("fox", {0.00005f, 0.0f, 1.0f}),
       {"", "fox", "0.9999", "0.0000", "0.0000", "1.0000", ""}},
      {"undecodable with time",
       Unreadable("decode: premature end", at(2023, 12, 31, 23, 59, 59)),
       {"2023-12-31 23:59:59", "", "", "", "", "", "decode: premature end"}},
      {"unreadable without time",
       Unreadable("open x: Permission denied"),
       {"", "", "", "", "", "", "open x: Permission denied"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResultCells(model_, c.r), c.want) << c.name;
  }
}

// Quotes are expected for a comma, a quote, a line break, white space at the start (Unicode spaces
// too) and a cell that is exactly \. and nothing more. A trailing space or an accented letter
// needs none. A quote inside a quoted cell is doubled.
TEST(Csv, QuotesOnlyWhereACellNeedsIt) {
  struct {
    std::string cell;
    std::string want;
  } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"trailing space ", "trailing space "},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"carriage\rreturn", "\"carriage\rreturn\""},
      {" leading space", "\" leading space\""},
      {"\tleading tab", "\"\tleading tab\""},
      {"\xC2\xA0no-break space", "\"\xC2\xA0no-break space\""},
      {"\xE3\x80\x80ideographic space", "\"\xE3\x80\x80ideographic space\""},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"\\.", "\"\\.\""},
      {"\\.x", "\\.x"},
      {"\\", "\\"},
  };
  for (const auto& c : cases) {
    std::string line;
    AppendCsvRecord(line, {c.cell});
    EXPECT_EQ(line, c.want + "\n") << Quote(c.cell);
  }
  // Within a record an empty cell leaves nothing between its commas, and the last cell is followed
  // by the newline alone.
  std::string line;
  AppendCsvRecord(line, {"a", "", ",", ""});
  EXPECT_EQ(line, "a,,\",\",\n");
}

// A run-wide record has file, folder, time, label, p_animal and error besides the class columns,
// hence classes + 6. A folder table lacks the folder column, so it has classes + 5 cells and
// classes + 4 commas: with two classes, 8 cells and 6 commas. Counting commas works because no
// cell here contains one.
TEST_F(OutTest, EveryLineHasOneCellPerColumn) {
  for (size_t classes : {2, 5}) {
    model_.classes = {"empty"};
    for (size_t k = 1; k < classes; ++k) model_.classes.push_back("c" + std::to_string(k));
    std::vector<float> p(classes, 1.0f / static_cast<float>(classes));
    files_ = {image("a.jpg"), image("cam2/b.jpg")};
    rows_ = {Classified("c1", p), Unreadable("broken")};
    for (const Record& rec : RunTableRecords(card(), files_, rows_, model_)) {
      EXPECT_EQ(rec.size(), classes + 6) << classes << " classes: " << rec[0];
    }
    // Version and date are the same in both rounds, so the second round replaces the tables of the
    // first and the lines read below belong to the current class count.
    ASSERT_EQ(WriteFolderTables(files_, rows_, model_, "2024-05-01").written, 2);
    // The empty name adds no folder, so it stands for the card itself.
    for (const char* folder : {"", "cam2"}) {
      std::istringstream table(FileText(dir_ / "card" / folder / "preds_velt-v1_2024-05-01.csv"));
      std::string line;
      int lines = 0;
      while (std::getline(table, line)) {
        ++lines;
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), static_cast<long>(classes + 4))
            << classes << " classes: " << line;
      }
      // One header and one image in each folder.
      EXPECT_EQ(lines, 2) << folder;
    }
  }
}

TEST_F(OutTest, RunWideTable) {
  ThreeImages();
  fs::path out = dir_ / "velt_results.csv";
  {
    // The inner scope closes this stream, so its bytes are in the file before the table replaces
    // it.
    std::ofstream old(out, std::ios::binary);
    old << std::string(5000, 'x');  // longer than the table: must be truncated
  }
  ASSERT_TRUE(WriteRunTable(os::PathText(out), card(), files_, model_, rows_));
  // File and folder are given relative to the card, with "." for the card itself. p_animal is 1 -
  // p_empty, so the image labelled empty shows 0.2500. The unreadable one keeps its time, while
  // its label and probability cells are blank.
  EXPECT_EQ(FileText(out),
            "file,folder,time,label,p_animal,p_empty,p_deer,p_fox,error\n"
            "IMG_0001.JPG,.,2024-05-01 06:07:08,deer,0.7500,0.2500,0.5000,0.2500,\n" +
                Native("cam2/IMG_0002.JPG") + ",cam2,,empty,0.2500,0.7500,0.1250,0.1250,\n" +
                Native("cam2/IMG_0003.JPG") + ",cam2,2024-05-02 23:59:59,,,,,," +
                "\"decode: bad \"\"Huffman\"\" table, giving up\"\n");
}

TEST_F(OutTest, RunWideTableUnderARelativeRoot) {
  fs::path cwd = fs::current_path();
  // The working directory belongs to the whole process. It is put back before the first assertion,
  // since a failing ASSERT returns at once and would leave later tests in the wrong place.
  fs::current_path(dir_);
  files_ = {Native("card/x/y.jpg"), Native("card/z.jpg")};
  rows_ = {Unreadable("a"), Unreadable("b")};
  // The root is spelled with a leading "./" and a trailing slash, which the file paths lack; the
  // relative texts must come out the same in spite of that. Record 0 is the header, so the images
  // start at 1.
  std::vector<Record> table = RunTableRecords("./card/", files_, rows_, model_);
  fs::current_path(cwd);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[1][0], Native("x/y.jpg"));
  EXPECT_EQ(table[1][1], "x");
  EXPECT_EQ(table[2][0], "z.jpg");
  EXPECT_EQ(table[2][1], ".");
}

TEST_F(OutTest, RunWideTableErrors) {
  ThreeImages();
  // A path that leads nowhere counts as not found, not as a stream, so this goes through the
  // replacing writer. The error must name the path the caller gave, and the absent folder must not
  // be created.
  std::string missing = os::PathText(dir_ / "nowhere" / "out.csv");
  Result<> r = WriteRunTable(missing, card(), files_, model_, rows_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "open " + missing + ": No such file or directory");
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));

  // What is not a regular file is opened in place, as before: a folder
  // fails to open, and a device (checked only after the folder, since
  // replacing one as root would damage the machine) takes the bytes.
  fs::create_directory(dir_ / "folder.csv");
  r = WriteRunTable(os::PathText(dir_ / "folder.csv"), card(), files_, model_, rows_);
  ASSERT_FALSE(r);
  // Only the start of the message is compared; the system's reason after it is left open.
  const std::string opening = "open " + os::PathText(dir_ / "folder.csv") + ": ";
  ASSERT_EQ(r.error().message.substr(0, opening.size()), opening) << r.error().message;
  // /dev/full can be opened but fails a write as a full disk would, which reaches the error path
  // after a successful open.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to fail a write";
  r = WriteRunTable("/dev/full", card(), files_, model_, rows_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "write /dev/full: No space left on device");
  // Still a character device: the table was written into it and did not take its place.
  EXPECT_EQ(fs::status("/dev/full").type(), fs::file_type::character);
}

// A link at the output path is replaced by the table; the file it led to
// keeps its bytes.
TEST_F(OutTest, RunWideTableNeverWritesThroughALink) {
  ThreeImages();
  fs::path victim = dir_ / "victim.txt";
  std::ofstream(victim, std::ios::binary) << "keep me";
  std::error_code ec;
  // The link leads to a regular file, so the check for streams, which follows links, lets it go to
  // the replacing writer. That one puts the table where the link stood.
  fs::create_symlink(victim, dir_ / "out.csv", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  ASSERT_TRUE(WriteRunTable(os::PathText(dir_ / "out.csv"), card(), files_, model_, rows_));
  EXPECT_FALSE(fs::is_symlink(dir_ / "out.csv"));
  EXPECT_EQ(FileText(dir_ / "out.csv").substr(0, 12), "file,folder,");
  EXPECT_EQ(FileText(victim), "keep me");
}

TEST_F(OutTest, PerFolderTables) {
  ThreeImages();
  Capture messages;
  FolderTableCounts n = WriteFolderTables(files_, rows_, model_, "2024-05-03", messages.get());
  EXPECT_EQ(messages.Text(), "");
  EXPECT_EQ(n.written, 2);
  EXPECT_EQ(n.failed, 0);
  // The exact listing shows that each writer's temporary file is gone once the table is in place.
  EXPECT_EQ(list(dir_ / "card"),
            (std::vector<std::string>{"IMG_0001.JPG", "cam2", "preds_velt-v1_2024-05-03.csv"}));
  // The same row as in the run-wide table but without the folder column, and with the bare file
  // name.
  EXPECT_EQ(FileText(dir_ / "card" / "preds_velt-v1_2024-05-03.csv"),
            "file,time,label,p_animal,p_empty,p_deer,p_fox,error\n"
            "IMG_0001.JPG,2024-05-01 06:07:08,deer,0.7500,0.2500,0.5000,0.2500,\n");
  EXPECT_EQ(
      FileText(dir_ / "card" / "cam2" / "preds_velt-v1_2024-05-03.csv"),
      "file,time,label,p_animal,p_empty,p_deer,p_fox,error\n"
      "IMG_0002.JPG,,empty,0.2500,0.7500,0.1250,0.1250,\n"
      "IMG_0003.JPG,2024-05-02 23:59:59,,,,,,\"decode: bad \"\"Huffman\"\" table, giving up\"\n");
}

// The table's name comes from the version and the date alone. The same pair therefore gives the
// same file, replaced whole, while a change in either gives a second file beside it.
TEST_F(OutTest, SameDayReplacesAnotherDayOrVersionAdds) {
  files_ = {image("cam2/a.jpg")};
  rows_ = {Classified("deer", {0.5f, 0.5f, 0.0f})};
  Place(files_);
  ASSERT_EQ(WriteFolderTables(files_, rows_, model_, "2024-05-03").written, 1);
  rows_[0] = Classified("fox", {0.5f, 0.0f, 0.5f});
  ASSERT_EQ(WriteFolderTables(files_, rows_, model_, "2024-05-03").written, 1);
  fs::path cam2 = dir_ / "card" / "cam2";
  EXPECT_EQ(list(cam2), (std::vector<std::string>{"a.jpg", "preds_velt-v1_2024-05-03.csv"}));
  EXPECT_EQ(FileText(cam2 / "preds_velt-v1_2024-05-03.csv"),
            "file,time,label,p_animal,p_empty,p_deer,p_fox,error\n"
            "a.jpg,,fox,0.5000,0.5000,0.0000,0.5000,\n");

  ASSERT_EQ(WriteFolderTables(files_, rows_, model_, "2024-05-04").written, 1);
  // Only the version changes here, with the date kept, so the new name differs in that part alone.
  model_.version = "v2";
  ASSERT_EQ(WriteFolderTables(files_, rows_, model_, "2024-05-04").written, 1);
  EXPECT_EQ(list(cam2), (std::vector<std::string>{"a.jpg", "preds_velt-v1_2024-05-03.csv",
                                                  "preds_velt-v1_2024-05-04.csv",
                                                  "preds_velt-v2_2024-05-04.csv"}));
}

// Separators and the other forbidden characters become "_" one for one, while dots stay: without a
// separator beside them they lead nowhere. Bytes above 0x7F pass unchanged, so accented letters
// survive. The length 5 keeps the zero byte inside the string, which a plain literal would end at.
TEST(PredsFileName, VersionCannotLeaveTheFolder) {
  struct {
    std::string version;
    std::string want;
  } cases[] = {
      {"v1.2", "preds_velt-v1.2_2024-05-03.csv"},
      {"", "preds_velt-_2024-05-03.csv"},
      {"../../x", "preds_velt-.._.._x_2024-05-03.csv"},
      {"..\\..\\x", "preds_velt-.._.._x_2024-05-03.csv"},
      {"C:x", "preds_velt-C_x_2024-05-03.csv"},
      {"<a>|b?*\"", "preds_velt-_a__b____2024-05-03.csv"},
      {std::string("a\0b\n\x1f", 5), "preds_velt-a_b___2024-05-03.csv"},
      {"\xC3\xA9lan 2", "preds_velt-\xC3\xA9lan 2_2024-05-03.csv"},
  };
  for (const auto& c : cases) {
    model::ModelDescription m;
    m.version = c.version;
    EXPECT_EQ(PredsFileName(m, "2024-05-03"), c.want) << Quote(c.version);
    EXPECT_EQ(FilterName(m), "velt-" + c.version) << "the filter name keeps the version";
  }
}

TEST_F(OutTest, PathLikeVersionStaysInTheImageFolder) {
  files_ = {image("cam2/a.jpg")};
  rows_ = {Classified("deer", {0.5f, 0.5f, 0.0f})};
  Place(files_);
  model_.version = "../../x";
  ASSERT_EQ(WriteFolderTables(files_, rows_, model_, "2024-05-03").written, 1);
  EXPECT_EQ(list(dir_ / "card" / "cam2"),
            (std::vector<std::string>{"a.jpg", "preds_velt-.._.._x_2024-05-03.csv"}));
  // The listings of both folders above the image folder show that the path-like version put
  // nothing there.
  EXPECT_EQ(list(dir_), (std::vector<std::string>{"card"}));
  EXPECT_EQ(list(dir_ / "card"), (std::vector<std::string>{"cam2"}));
}

// Folders go in byte order: the card itself, then cam2. A folder standing
// where the card's table belongs makes the rename fail; that is reported,
// and cam2 still gets its table.
TEST_F(OutTest, UnwritableTableIsReportedAndTheNextFolderWritten) {
  ThreeImages();
  fs::path blocked = dir_ / "card" / "preds_velt-v1_2024-05-03.csv";
  fs::create_directory(blocked);
  Capture messages;
  FolderTableCounts n = WriteFolderTables(files_, rows_, model_, "2024-05-03", messages.get());
  EXPECT_EQ(n.written, 1);
  EXPECT_EQ(n.failed, 1);
  std::string target = os::PathText(blocked);
  // The temporary file's name carries a number that varies from run to run, so it is reduced to N
  // before comparing.
  EXPECT_EQ(WithoutTempNumbers(messages.Text()),
            "velt: preds CSV not written: " + target + " rename " +
                os::PathText(dir_ / "card" / ".preds_velt-v1_2024-05-03.csv.tmpN") + " " + target +
                ": Is a directory\n");
  // Both the blocking folder and the image are still there, and the temporary file was removed
  // after the failed rename.
  EXPECT_EQ(list(dir_ / "card"),
            (std::vector<std::string>{"IMG_0001.JPG", "cam2", "preds_velt-v1_2024-05-03.csv"}));
  EXPECT_EQ(
      list(dir_ / "card" / "cam2"),
      (std::vector<std::string>{"IMG_0002.JPG", "IMG_0003.JPG", "preds_velt-v1_2024-05-03.csv"}));
}

TEST_F(OutTest, VanishedFolderIsReportedAndTheNextFolderWritten) {
  ThreeImages();
  // ThreeImages has placed files in cam2, so the folder goes with its contents. rows_ keeps its
  // three entries and files_ is filled with three new paths to match them.
  fs::remove_all(dir_ / "card" / "cam2");
  files_ = {image("cam2/IMG_0002.JPG"), image("cam2/IMG_0003.JPG"), image("cam3/IMG_0004.JPG")};
  fs::create_directories(dir_ / "card" / "cam3");
  Capture messages;
  FolderTableCounts n = WriteFolderTables(files_, rows_, model_, "2024-05-03", messages.get());
  EXPECT_EQ(n.written, 1);
  EXPECT_EQ(n.failed, 1);
  // Two images share the vanished folder, yet there is one message, as a failure is counted by
  // folder. The step that fails is the opening, and it is reported under the table's own path.
  EXPECT_EQ(messages.Text(),
            "velt: preds CSV not written: " + image("cam2/preds_velt-v1_2024-05-03.csv") +
                " open " + image("cam2/preds_velt-v1_2024-05-03.csv") +
                ": No such file or directory\n");
  // No image was ever placed in cam3: folders are grouped from the path text alone, so the table
  // is written all the same.
  EXPECT_EQ(list(dir_ / "card" / "cam3"), std::vector<std::string>{"preds_velt-v1_2024-05-03.csv"});
}

// Up to the durable writer's limit a name is as it was; beyond it the
// version is cut between characters and marked with a hash of the whole
// filter name, so that versions that differ only late keep apart.
TEST(PredsFileName, LongVersionIsShortenedToFit) {
  auto name = [](const std::string& version) {
    model::ModelDescription m;
    m.version = version;
    return PredsFileName(m, "2024-05-03");
  };
  // "preds_velt-" and "_2024-05-03.csv" take 26 bytes.
  const std::string longest(base::kMaxDurableNameBytes - 26, 'm');
  // Exactly at the limit nothing is cut; shortening starts one byte later, with the first version
  // below.
  EXPECT_EQ(name(longest), "preds_velt-" + longest + "_2024-05-03.csv");

  // One byte too long, far too long, the same with a difference only at the end, and one whose
  // characters are all replaced.
  for (const std::string& version : {longest + "m", std::string(300, 'm'),
                                     std::string(300, 'm') + "2", std::string(1000, '/')}) {
    const std::string n = name(version);
    // These versions are of one-byte characters, so the cut can fill the room exactly.
    EXPECT_EQ(n.size(), base::kMaxDurableNameBytes) << n;
    EXPECT_EQ(n.substr(0, 16), "preds_velt-" + std::string(5, version[0] == '/' ? '_' : 'm')) << n;
    const size_t mark = n.find('~');
    // Behind the kept text come "~", eight digits and the 15 bytes of "_2024-05-03.csv", 24 bytes
    // in all.
    ASSERT_EQ(mark, base::kMaxDurableNameBytes - 24) << n;
    // From byte 11, just after "preds_velt-", up to the mark there is nothing but the version's
    // own characters.
    EXPECT_EQ(n.find_first_not_of(version[0] == '/' ? "_" : "m", 11), mark) << n;
    EXPECT_EQ(n.find_first_not_of("0123456789abcdef", mark + 1), mark + 9) << n;
    EXPECT_EQ(n.substr(mark + 9), "_2024-05-03.csv") << n;
  }
  // Both names keep the same run of m, so the hash alone tells them apart.
  EXPECT_NE(name(std::string(300, 'm')), name(std::string(300, 'm') + "2"));
  EXPECT_NE(name(std::string(300, 'm')), name(longest + "m"));
  // The name must depend on nothing but its inputs, or a second run on the same day would add a
  // table where it should replace one.
  EXPECT_EQ(name(std::string(300, 'm')), name(std::string(300, 'm')))
      << "the same version, the same name";

  // Two-byte characters: the cut falls before a character, never inside.
  std::string accents;
  // Each character takes two bytes, 300 in all, which is well past what fits.
  for (int i = 0; i < 150; ++i) accents += "\xC3\xA9";
  const std::string n = name(accents);
  EXPECT_LE(n.size(), base::kMaxDurableNameBytes);
  // The cut steps back by at most one byte here, so no more than one byte of the limit stays
  // unused.
  EXPECT_GE(n.size(), base::kMaxDurableNameBytes - 1);
  const size_t mark = n.find('~');
  ASSERT_NE(mark, std::string::npos);
  // An even number of bytes between the prefix and the mark means that no character was split.
  EXPECT_EQ((mark - std::string("preds_velt-").size()) % 2, 0u) << n;
}

// A version too long for a file name still gets its tables, under the
// shortened name.
TEST_F(OutTest, LongVersionStillGetsItsTable) {
  files_ = {image("cam2/a.jpg")};
  rows_ = {Classified("deer", {0.5f, 0.5f, 0.0f})};
  Place(files_);
  model_.version = std::string(300, 'v');
  Capture messages;
  FolderTableCounts n = WriteFolderTables(files_, rows_, model_, "2024-05-03", messages.get());
  EXPECT_EQ(messages.Text(), "");
  EXPECT_EQ(n.written, 1);
  // The expected name comes from PredsFileName itself, whose form is tested above; what counts
  // here is that the file system takes it.
  EXPECT_EQ(list(dir_ / "card" / "cam2"),
            (std::vector<std::string>{"a.jpg", PredsFileName(model_, "2024-05-03")}));
}

}  // namespace
}  // namespace velt::results
