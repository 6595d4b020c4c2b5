// Tests of the box table: its path, its records and reading it back.
#include "results/box_table.h"

#include <gtest/gtest.h>

#include "results/csv.h"

namespace velt::results {
namespace {

model::ModelDescription Detector() {
  model::ModelDescription m;
  m.io.emplace();
  m.io->output.kind = model::OutputKind::kYolov5;
  m.io->output.categories = {"animal", "person", "vehicle"};
  return m;
}

std::string Bytes(const std::vector<Record>& table) {
  std::string out;
  for (const Record& r : table) AppendCsvRecord(out, r);
  return out;
}

TEST(BoxTable, PathRecordsAndReadingBack) {
  EXPECT_EQ(BoxTablePath("velt_results.csv"), "velt_results_boxes.csv");
  EXPECT_EQ(BoxTablePath("out/run"), "out/run_boxes.csv");
  EXPECT_EQ(BoxTablePath(".csv"), ".csv_boxes.csv");

  std::vector<ImageResult> rows(2);
  // 0.8555f is 0.85549998...: three decimals of the float itself.
  rows[0].boxes = {{0, 0.8555f, 0.25, 0.125, 0.5, 0.03125}, {1, 0.5f, 0, 0, 1, 1}};
  const std::vector<std::string> files = {"card/a, b.jpg", "card/c.jpg"};
  const std::string text = Bytes(BoxTableRecords("card", files, rows, Detector()));
  EXPECT_EQ(text,
            "file,category,confidence,x,y,width,height\n"
            "\"a, b.jpg\",animal,0.855,0.2500,0.1250,0.5000,0.0312\n"
            "\"a, b.jpg\",person,0.500,0.0000,0.0000,1.0000,1.0000\n");
  auto back = ParseBoxTable("t.csv", text, Detector().io->output.categories);
  ASSERT_TRUE(back) << back.error().message;
  ASSERT_EQ(back->size(), 1u);
  const std::vector<model::Detection>& b = back->at("a, b.jpg");
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0], (model::Detection{0, 0.855f, 0.25, 0.125, 0.5, 0.0312}));
  EXPECT_EQ(b[1].category, 1);
}

TEST(BoxTable, RefusesWhatVeltDoesNotWrite) {
  const std::vector<std::string> cats = {"animal", "person"};
  const std::string header = "file,category,confidence,x,y,width,height\n";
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
  };
  for (const auto& c : cases) {
    auto r = ParseBoxTable("t.csv", c.text, cats);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.want) << c.text;
  }
}

}  // namespace
}  // namespace velt::results
