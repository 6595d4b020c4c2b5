// Tests of the box table: its path, its records and reading it back.
#include "results/box_table.h"

#include <gtest/gtest.h>

#include "results/csv.h"

namespace velt::results {
namespace {

// Checks the box table as exact text: hand-made images become records, the records become CSV
// bytes compared with a literal, and the parser turns the bytes back into detections. The detector
// made here supplies the category names to both directions, so a category index has to survive the
// trip through its name. The last test feeds the parser malformed tables and compares whole
// messages.
model::ModelDescription Detector() {
  model::ModelDescription m;
  m.io.emplace();
  m.io->output.kind = model::OutputKind::kYolov5;
  m.io->output.categories = {"animal", "person", "vehicle"};
  return m;
}

// Joins the records in order, header included, so that a comparison covers quoting and line breaks
// without a file being written.
std::string Bytes(const std::vector<Record>& table) {
  std::string out;
  for (const Record& r : table) AppendCsvRecord(out, r);
  return out;
}

TEST(BoxTable, PathRecordsAndReadingBack) {
  EXPECT_EQ(BoxTablePath("velt_results.csv"), "velt_results_boxes.csv");
  EXPECT_EQ(BoxTablePath("out/run"), "out/run_boxes.csv");
  // With nothing before the extension there is no name to keep, so the suffix is appended to the
  // whole text.
  EXPECT_EQ(BoxTablePath(".csv"), ".csv_boxes.csv");

  // The second image stays without boxes and must add no line.
  std::vector<ImageResult> rows(2);
  // 0.8555f is 0.85549998...: three decimals of the float itself.
  rows[0].boxes = {{0, 0.8555f, 0.25, 0.125, 0.5, 0.03125}, {1, 0.5f, 0, 0, 1, 1}};
  const std::vector<std::string> files = {"card/a, b.jpg", "card/c.jpg"};
  // The root "card" is cut from the paths, and the comma left in "a, b.jpg" forces quotes around
  // that cell.
  const std::string text = Bytes(BoxTableRecords("card", files, rows, Detector()));
  EXPECT_EQ(text,
            "file,category,confidence,x,y,width,height\n"
            "\"a, b.jpg\",animal,0.855,0.2500,0.1250,0.5000,0.0312\n"
            "\"a, b.jpg\",person,0.500,0.0000,0.0000,1.0000,1.0000\n");
  auto back = ParseBoxTable("t.csv", text, Detector().io->output.categories);
  // The assertion has to come before back is dereferenced, as a failed parse holds no map.
  ASSERT_TRUE(back) << back.error().message;
  // One key only: card/c.jpg had no boxes, so the table never names it.
  ASSERT_EQ(back->size(), 1u);
  const std::vector<model::Detection>& b = back->at("a, b.jpg");
  ASSERT_EQ(b.size(), 2u);
  // The box comes back as printed, not as it was: 0.03125 was written as 0.0312, and 0.8555f as
  // 0.855.
  EXPECT_EQ(b[0], (model::Detection{0, 0.855f, 0.25, 0.125, 0.5, 0.0312}));
  EXPECT_EQ(b[1].category, 1);
}

TEST(BoxTable, FrameAndSpeciesColumnsRoundTrip) {
  std::vector<ImageResult> rows(2);
  rows[0].boxes = {{0, 0.9f, 0.1, 0.2, 0.3, 0.4}};
  rows[0].boxes[0].species = "red fox";
  rows[0].boxes[0].species_confidence = 0.75f;
  // An empty clip on one row is enough to give the whole table its frame column; a.jpg then has an
  // empty cell there.
  rows[1].clip.emplace();
  rows[1].boxes = {{0, 0.6f, 0, 0, 0.5, 0.5}, {1, 0.4f, 0.5, 0.5, 0.5, 0.5}};
  rows[1].boxes[0].frame = rows[1].boxes[1].frame = 60;
  const std::vector<std::string> files = {"card/a.jpg", "card/b.mp4"};
  const std::string text = Bytes(BoxTableRecords("card", files, rows, Detector(), true));
  EXPECT_EQ(text,
            "file,category,confidence,x,y,width,height,frame,species,species_confidence\n"
            "a.jpg,animal,0.900,0.1000,0.2000,0.3000,0.4000,,red fox,0.750\n"
            "b.mp4,animal,0.600,0.0000,0.0000,0.5000,0.5000,60,,\n"
            "b.mp4,person,0.400,0.5000,0.5000,0.5000,0.5000,60,,\n");
  auto back = ParseBoxTable("t.csv", text, Detector().io->output.categories);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->at("a.jpg")[0].species, "red fox");
  // 0.75 is exact both in binary and in three decimals, so plain equality holds after the trip.
  EXPECT_EQ(back->at("a.jpg")[0].species_confidence, 0.75f);
  // The empty cell leaves the frame at its default.
  EXPECT_EQ(back->at("a.jpg")[0].frame, -1);
  EXPECT_EQ(back->at("b.mp4")[1].frame, 60);
  EXPECT_TRUE(back->at("b.mp4")[1].species.empty());

  // Frame without species, and the header of a plain detector's pictures.
  rows[0].boxes[0].species.clear();
  // With chain at its default the species columns go, though the first box still carries a
  // species_confidence of 0.75.
  EXPECT_TRUE(Bytes(BoxTableRecords("card", files, rows, Detector()))
                  .starts_with("file,category,confidence,x,y,width,height,frame\n"));
  // Removes the only clip, and the frame column with it.
  rows.pop_back();
  // The species columns follow chain, not the boxes. The label is now empty, so both cells are
  // empty even though the confidence is still 0.75.
  EXPECT_TRUE(Bytes(BoxTableRecords("card", {"card/a.jpg"}, rows, Detector(), true))
                  .starts_with("file,category,confidence,x,y,width,height,species,"
                               "species_confidence\na.jpg,animal,0.900,0.1000,0.2000,0.3000,"
                               "0.4000,,\n"));
}

TEST(BoxTable, RefusesWhatVeltDoesNotWrite) {
  const std::vector<std::string> cats = {"animal", "person"};
  const std::string header = "file,category,confidence,x,y,width,height\n";
  // Each text breaks one rule, and want is the complete message. The table with frame after the
  // species pair has known names only, and is refused for their order.
  struct {
    std::string text;
    const char* want;
  } cases[] = {
      {"", "t.csv: empty, not a velt box table"},
      {"file,category\n", "t.csv:1: not the header of a velt box table"},
      {header + "a.jpg,animal,0.5,0,0,1\n", "t.csv:2: 6 cells, the header has 7"},
      {header + "a.jpg,bird,0.5,0,0,1,1\n", "t.csv:2: category \"bird\" is not the model's"},
      {header + "a.jpg,animal,1.5,0,0,1,1\n",
       "t.csv:2: confidence \"1.5\" is not a number from 0 to 1"},
      {header + "a.jpg,animal,0.5,0,x,1,1\n", "t.csv:2: y \"x\" is not a number from 0 to 1"},
      {header + "a.jpg,animal,0.5,0,0,1,1", "t.csv:2: the last line has no line break at its end"},
      {"file,category,confidence,x,y,width,height,species,species_confidence,frame\n",
       "t.csv:1: not the header of a velt box table"},
      {"file,category,confidence,x,y,width,height,frame\na.mp4,animal,0.5,0,0,1,1,-3\n",
       "t.csv:2: frame \"-3\" is not a frame number"},
      {"file,category,confidence,x,y,width,height,species,species_confidence\n"
       "a.jpg,animal,0.5,0,0,1,1,fox,\n",
       "t.csv:2: species \"fox\" with species_confidence \"\""},
      {"file,category,confidence,x,y,width,height,species,species_confidence\n"
       "a.jpg,animal,0.5,0,0,1,1,fox,2\n",
       "t.csv:2: species_confidence \"2\" is not a number from 0 to 1"},
  };
  for (const auto& c : cases) {
    auto r = ParseBoxTable("t.csv", c.text, cats);
    // Stops the test if a table is accepted, since error() may be read only when there is one; a
    // wrong message lets the remaining cases run.
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.want) << c.text;
  }
}

}  // namespace
}  // namespace velt::results
