/*
 * Checks the table reader against both the real writer and hand-typed text. The round-trip test
 * builds images with small helpers, lets VeltTable write them through RunTableRecords and
 * AppendCsvRecord, and parses the text again, so reader and writer are held to one form. The other
 * tests spell out CSV text themselves, to pin line numbers, non-finite values, a table without
 * rows and the exact message of each refusal. The tests share no state, and nothing here touches
 * the disk: the name passed to ParseRunTable serves only as the prefix of messages.
 */
#include "results/run_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "results/csv.h"
#include "results/result_table.h"

namespace velt::results {
namespace {

using namespace std::chrono;

// A time point in whole seconds, with no time zone applied. The date is not checked: 30 February
// 2026 would come out as 2 March, so pass real dates.
sys_seconds At(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
}

// One image as the run saw it, and the path it had under the card.
struct Image {
  std::string rel;  // "/"-separated below the card
  ImageResult result;
};

// p needs one value per class of the model, in class order, because p[0] is what p_animal is
// computed from. Without t, has_time stays as ImageResult sets it and the round trip expects an
// empty time cell.
Image Classified(std::string rel, std::string label, std::vector<float> p,
                 std::optional<sys_seconds> t = {}) {
  Image image{std::move(rel), {}};
  image.result.label = std::move(label);
  image.result.probs = std::move(p);
  if (t) {
    image.result.time = *t;
    image.result.has_time = true;
  }
  return image;
}

// Leaves label and probs untouched, as the reader refuses a row that has an error beside a label
// or an incomplete set of probabilities. err must not be empty, or the row would hold neither
// probabilities nor an error.
Image Unreadable(std::string rel, std::string err, std::optional<sys_seconds> t = {}) {
  Image image{std::move(rel), {}};
  image.result.error = std::move(err);
  if (t) {
    image.result.time = *t;
    image.result.has_time = true;
  }
  return image;
}

// The run-wide table that velt writes for these images on a card at "card".
std::string VeltTable(const model::ModelDescription& model, const std::vector<Image>& images) {
  // Parallel arrays: RunTableRecords requires them to be of equal size and pairs them by index.
  std::vector<std::string> files;
  std::vector<ImageResult> rows;
  for (const Image& image : images) {
    // The prefix has to match the root "card" passed below, so that the file cell comes out as rel
    // again.
    files.push_back("card/" + image.rel);
    rows.push_back(image.result);
  }
  std::string text;
  // The first record is the header, so even an empty list of images gives a table that can be
  // parsed.
  for (const Record& rec : RunTableRecords("card", files, rows, model)) AppendCsvRecord(text, rec);
  return text;
}

TEST(RunTableReaderTest, ReadsBackEveryTableVeltWrites) {
  model::ModelDescription model;
  // The last two names put a comma and double quotes into header cells and into label cells, so a
  // class must survive quoting in both places and still match its column when the label is looked
  // up.
  model.classes = {"empty", "deer", "red fox", "fox,cub", "\"boar\""};
  // Cells of every kind the writer quotes, or leaves alone.
  const std::vector<Image> images = {
      Classified("IMG_0001.JPG", "deer", {0.3725f, 0.6275f, 0.1f, 0.0f, 1.0f},
                 At(2026, 5, 1, 6, 10, 0)),
      Classified("DCIM/100CAM/a,b.JPG", "red fox", {0.5f, 0.03125f, 0.09375f, 0.99995f, 0.2f}),
      Classified("DCIM/ lead/\"q\".JPG", "empty", {0.9f, 0.0f, 0.0f, 0.0f, 0.0f},
                 At(2000, 1, 1, 0, 0, 0)),
      Classified("DCIM/\u3000wide/x.JPG", "fox,cub", {0.1f, 0.2f, 0.3f, 0.4f, 0.0f}),
      Classified("\\./y.JPG", "\"boar\"", {1.5f, -0.25f, 0.0f, 0.0f, 0.7f}),
      Unreadable("DCIM/100CAM/IMG_0002.JPG", "decode: bad \"marker\", at 12\r\nstop",
                 At(2026, 12, 31, 23, 59, 59)),
      Unreadable("DCIM/100CAM/IMG_0003.JPG", " leading blank"),
      Unreadable("DCIM/100CAM/IMG_0004.JPG", "\\."),
      Unreadable("DCIM/100CAM/IMG_0005.JPG", "\tüñí"),
      // A classified clip's note goes into the error cell and comes back as
      // the note, the error empty.
      [] {
        Image clip = Classified("DCIM/100CAM/LONG.MP4", "deer", {0.3f, 0.7f, 0.1f, 0.0f, 0.0f});
        // The label and six filled probability cells (p_animal and five classes) are what make the
        // reader take the error cell for a note; without them the same text would be an error.
        clip.result.note = "sampled evenly: at most 1000 frames a clip";
        return clip;
      }(),
  };
  const std::string text = VeltTable(model, images);
  // The comma before and the line feed right after show that the note is the last cell and stands
  // without quotes.
  EXPECT_NE(text.find(",sampled evenly: at most 1000 frames a clip\n"), std::string::npos);
  Result<RunTable> table = ParseRunTable("card7.csv", text);
  ASSERT_TRUE(table) << table.error().message;
  EXPECT_EQ(table->classes, model.classes);
  // Stops the test on a mismatch, since the loop indexes the parsed rows by image.
  ASSERT_EQ(table->rows.size(), images.size());
  int64_t line = 2;
  for (size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(images[i].rel);
    const ImageResult& want = images[i].result;
    const RunTableRow& got = table->rows[i];
    // The expected cells come from the writer, run on this image alone; index 0 would be the
    // header.
    const Record cells = RunTableRecords("card", {"card/" + images[i].rel}, {want}, model)[1];
    EXPECT_EQ(got.line, line);
    line += 1 + std::ranges::count(want.error, '\n');  // a quoted LF is a line of the file
    EXPECT_EQ(got.file, cells[0]);
    EXPECT_EQ(got.folder, cells[1]);
    EXPECT_EQ(got.result.has_time, want.has_time);
    if (want.has_time) {
      EXPECT_EQ(got.result.time, want.time);
    }
    EXPECT_EQ(got.result.label, want.label);
    EXPECT_EQ(got.result.error, want.error);
    EXPECT_EQ(got.result.note, want.note);
    // These two checks must end the test when they fail, because the optionals are dereferenced
    // below.
    ASSERT_EQ(got.result.probs.has_value(), want.probs.has_value());
    ASSERT_EQ(got.p_animal.has_value(), want.probs.has_value());
    if (want.probs) {
      // Compared as text because four decimals lose the rest: 0.03125f is written "0.0312" and
      // does not read back as the same float. The subtraction is in single precision, as in the
      // writer.
      EXPECT_EQ(ProbabilityText(*got.p_animal), ProbabilityText(1.0f - (*want.probs)[0]));
      ASSERT_EQ(got.result.probs->size(), want.probs->size());
      for (size_t k = 0; k < want.probs->size(); ++k) {
        EXPECT_EQ(ProbabilityText((*got.result.probs)[k]), ProbabilityText((*want.probs)[k])) << k;
      }
    }
  }
}

TEST(RunTableReaderTest, CountsLinesInsideQuotedCells) {
  const std::string text =
      "file,folder,time,label,p_animal,p_empty,p_deer,error\n"
      "a.JPG,.,,,,,,\"two\nlines\"\n"
      "b.JPG,.,,deer,0.6000,0.4000\n";
  Result<RunTable> table = ParseRunTable("card7.csv", text);
  ASSERT_FALSE(table);
  EXPECT_EQ(table.error().message, "card7.csv:4: 6 cells, the header has 8");
}

TEST(RunTableReaderTest, KeepsNonFiniteValuesAsPrintfWritesThem) {
  // The p_animal cells do not fit 1 - p_empty, and the reader accepts that: it keeps the cell as
  // its own value. "-0.0000" passes because strtof keeps the sign and the value prints back the
  // same.
  Result<RunTable> table = ParseRunTable("t.csv",
                                         "file,folder,time,label,p_animal,p_empty,p_deer,error\n"
                                         "a.JPG,.,,deer,nan,-nan,inf,\n"
                                         "b.JPG,.,,deer,-inf,-0.0000,12.5000,\n");
  ASSERT_TRUE(table) << table.error().message;
  // NaN compares unequal even to itself, so it needs isnan; 12.5 below is exact in binary and can
  // be compared directly.
  EXPECT_TRUE(std::isnan(*table->rows[0].p_animal));
  EXPECT_TRUE(std::isinf((*table->rows[0].result.probs)[1]));
  EXPECT_EQ(*table->rows[1].p_animal, -std::numeric_limits<float>::infinity());
  EXPECT_EQ((*table->rows[1].result.probs)[1], 12.5f);
}

TEST(RunTableReaderTest, HeaderAloneIsAnEmptyTable) {
  // Unlike a text of no bytes, which is refused, a header without records is a complete table.
  Result<RunTable> table =
      ParseRunTable("t.csv", "file,folder,time,label,p_animal,p_empty,p_deer,error\n");
  ASSERT_TRUE(table) << table.error().message;
  // The parentheses keep the comma between the braces from splitting the macro's arguments.
  EXPECT_EQ(table->classes, (std::vector<std::string>{"empty", "deer"}));
  EXPECT_TRUE(table->rows.empty());
}

TEST(RunTableReaderTest, RefusesWhatVeltDoesNotWrite) {
  const std::string header = "file,folder,time,label,p_animal,p_empty,p_deer,p_fox,error\n";
  const std::string good = "a.JPG,.,2026-05-01 06:00:00,deer,0.6275,0.3725,0.6275,0.2000,\n";
  struct {
    std::string name;
    std::string text;
    // The whole message, with the file name and, except for the empty text, the line.
    std::string want;
  } cases[] = {
      {"empty file", "", "card7.csv: empty file, not a velt results table"},
      {"other header", "file,folder,date,label,p_animal,p_empty,p_deer,error\n" + good,
       "card7.csv:1: header cell 3 is \"date\", velt writes \"time\""},
      {"one class", "file,folder,time,label,p_animal,p_empty,error\n",
       "card7.csv:1: the header has 7 cells, a velt results table at least 8 (file, folder, time, "
       "label, p_animal, p_empty, one more class, error)"},
      {"no p_empty", "file,folder,time,label,p_animal,p_deer,p_fox,error\n",
       "card7.csv:1: header cell 6 is \"p_deer\", velt's first class column is \"p_empty\""},
      {"not a class column", "file,folder,time,label,p_animal,p_empty,deer,error\n",
       "card7.csv:1: header cell 7 is \"deer\", velt writes \"p_\" and a class name"},
      {"no error column", "file,folder,time,label,p_animal,p_empty,p_deer,p_fox\n",
       "card7.csv:1: the last header cell is \"p_fox\", velt writes \"error\""},
      {"short row", header + good + "b.JPG,.,,deer,0.6275,0.3725,0.6275,\n",
       "card7.csv:3: 8 cells, the header has 9"},
      {"long row", header + "b.JPG,.,,deer,0.6275,0.3725,0.6275,0.1000,,\n",
       "card7.csv:2: 10 cells, the header has 9"},
      {"three decimals", header + "a.JPG,.,,deer,0.6275,0.3725,0.627,0.2000,\n",
       "card7.csv:2: p_deer \"0.627\" is not a probability with four decimals"},
      {"exponent", header + "a.JPG,.,,deer,6.275e-1,0.3725,0.6275,0.2000,\n",
       "card7.csv:2: p_animal \"6.275e-1\" is not a probability with four decimals"},
      {"leading zero", header + "a.JPG,.,,deer,00.6275,0.3725,0.6275,0.2000,\n",
       "card7.csv:2: p_animal \"00.6275\" is not a probability with four decimals"},
      {"more digits than a float", header + "a.JPG,.,,deer,0.6275,0.3725,123456789.1234,0.2000,\n",
       "card7.csv:2: p_deer \"123456789.1234\" is not a probability with four decimals"},
      {"plus sign", header + "a.JPG,.,,deer,0.6275,+0.3725,0.6275,0.2000,\n",
       "card7.csv:2: p_empty \"+0.3725\" is not a probability with four decimals"},
      {"CRLF", header + "a.JPG,.,,deer,0.6275,0.3725,0.6275,0.2000,\r\n",
       "card7.csv:2: a carriage return outside quotes (velt ends lines with LF alone)"},
      {"CRLF header", "file,folder,time,label,p_animal,p_empty,p_deer,error\r\n",
       "card7.csv:1: a carriage return outside quotes (velt ends lines with LF alone)"},
      {"invalid UTF-8", header + "a.JPG,.,,,,,,,bad \xC3\x28 byte\n",
       "card7.csv:2: the error cell is not valid UTF-8"},
      {"overlong UTF-8", header + "\xC0\xAF.JPG,.,,,,,,,x\n",
       "card7.csv:2: the file cell is not valid UTF-8"},
      {"needless quotes", header + "\"a.JPG\",.,,deer,0.6275,0.3725,0.6275,0.2000,\n",
       "card7.csv:2: the file cell is in quotes, which velt writes only where needed"},
      {"missing quotes", header + " a.JPG,.,,deer,0.6275,0.3725,0.6275,0.2000,\n",
       "card7.csv:2: the file cell needs quotes, which velt would have written"},
      {"stray quote", header + "a\"b.JPG,.,,deer,0.6275,0.3725,0.6275,0.2000,\n",
       "card7.csv:2: a double quote inside a cell that does not start with one"},
      {"text after quote", header + "\"a,b\"c.JPG,.,,deer,0.6275,0.3725,0.6275,0.2000,\n",
       "card7.csv:2: text after the closing quote of a cell"},
      {"unclosed quote", header + "a.JPG,.,,,,,,,\"open\nstill open\n",
       "card7.csv:2: a quoted cell is not closed before the end of the file"},
      {"no last line break", header + "a.JPG,.,,deer,0.6275,0.3725,0.6275,0.2000,",
       "card7.csv:2: the last line has no line break at its end"},
      {"empty file cell", header + ",.,,deer,0.6275,0.3725,0.6275,0.2000,\n",
       "card7.csv:2: the file cell is empty"},
      {"wrong folder", header + "DCIM/a.JPG,.,,deer,0.6275,0.3725,0.6275,0.2000,\n",
       "card7.csv:2: folder \".\" is not the folder of file \"DCIM/a.JPG\""},
      {"folder of a parent", header + "DCIM/100/a.JPG,DCIM,,deer,0.6275,0.3725,0.6275,0.2000,\n",
       "card7.csv:2: folder \"DCIM\" is not the folder of file \"DCIM/100/a.JPG\""},
      {"no such day", header + "a.JPG,.,2026-02-29 06:00:00,deer,0.6275,0.3725,0.6275,0.2000,\n",
       "card7.csv:2: time \"2026-02-29 06:00:00\" is not YYYY-MM-DD hh:mm:ss"},
      {"EXIF time form", header + "a.JPG,.,2026:05:01 06:00:00,deer,0.6275,0.3725,0.6275,0.2000,\n",
       "card7.csv:2: time \"2026:05:01 06:00:00\" is not YYYY-MM-DD hh:mm:ss"},
      {"hour 24", header + "a.JPG,.,2026-05-01 24:00:00,deer,0.6275,0.3725,0.6275,0.2000,\n",
       "card7.csv:2: time \"2026-05-01 24:00:00\" is not YYYY-MM-DD hh:mm:ss"},
      {"unknown label", header + "a.JPG,.,,wolf,0.6275,0.3725,0.6275,0.2000,\n",
       "card7.csv:2: label \"wolf\" is neither \"empty\" nor a class of the header"},
      {"label missing", header + "a.JPG,.,,,0.6275,0.3725,0.6275,0.2000,\n",
       "card7.csv:2: label \"\" is neither \"empty\" nor a class of the header"},
      {"some probabilities", header + "a.JPG,.,,deer,0.6275,,0.6275,0.2000,\n",
       "card7.csv:2: 1 of the probability cells are empty"},
      {"nothing at all", header + "a.JPG,.,,,,,,,\n",
       "card7.csv:2: neither probabilities nor an error"},
      {"error and label", header + "a.JPG,.,,deer,,,,,bad file\n",
       "card7.csv:2: an image with an error has a label or probabilities"},
      {"error and probabilities", header + "a.JPG,.,,,0.6275,0.3725,0.6275,0.2000,bad file\n",
       "card7.csv:2: an image with an error has a label or probabilities"},
      {"byte order mark", "\xEF\xBB\xBF" + header + good,
       "card7.csv:1: the file starts with a UTF-8 byte order mark, which velt never writes (was "
       "the table saved by a spreadsheet?)"},
      // The first repeat in table order is named, with the line of its first row.
      {"file twice", header + "b.JPG,.,,,,,,,x\n" + good + "b.JPG,.,,,,,,,x\n" + good,
       "card7.csv:4: file \"b.JPG\" is there twice, on lines 2 and 4"},
      {"file three times", header + good + "c.JPG,.,,,,,,,x\n" + good + good,
       "card7.csv:4: file \"a.JPG\" is there twice, on lines 2 and 4"},
  };
  for (const auto& c : cases) {
    Result<RunTable> table = ParseRunTable("card7.csv", c.text);
    // An accepted text has no error to read, so the case is reported and the loop moves on to the
    // next.
    if (table) {
      ADD_FAILURE() << c.name << ": accepted";
      continue;
    }
    EXPECT_EQ(table.error().message, c.want) << c.name;
  }
}

}  // namespace
}  // namespace velt::results
