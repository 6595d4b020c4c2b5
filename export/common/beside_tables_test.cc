/*
 * Runs ReadBesideTables against run tables that exist only in memory, while the box and clip
 * tables beside them are real files in the temporary folder. The fixture fills loaded_ with a
 * detector's description, Table adds rows that hold just a file cell, and Write puts text on disk.
 * The reader finds the side tables through the path that Table records, so a file written as
 * "a_boxes.csv" belongs to the table named "a". The tests cover matching rows, skipping the box
 * table without a detector, and the file and line that an error names.
 */
#include "export/common/beside_tables.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/os.h"
#include "testing/temp_dir.h"

namespace velt::exporter {
namespace {

class BesideTablesTest : public TempDirTest {
 protected:
  // The output categories and the classes differ on purpose at index 0 ("animal" against "empty"),
  // as the box tables below name categories, not classes.
  void SetUp() override {
    TempDirTest::SetUp();
    model::ModelIo io;
    io.output.kind = model::OutputKind::kYolov5;
    io.output.categories = {"animal", "person", "vehicle"};
    loaded_.model.io = io;
    loaded_.model.classes = {"empty", "person", "vehicle"};
  }

  // A table of the files, named NAME at dir_/NAME.csv (not written: only
  // the tables beside it are read).
  NamedTable& Table(const std::string& name, const std::vector<std::string>& files) {
    NamedTable t;
    t.name = name;
    t.path = os::PathText(dir_ / (name + ".csv"));
    for (const std::string& f : files) {
      results::RunTableRow row;
      row.file = f;
      t.table.rows.push_back(row);
    }
    loaded_.tables.push_back(std::move(t));
    return loaded_.tables.back();
  }

  void Write(const std::string& name, const std::string& text) {
    // The stream is a temporary, so it is closed at the end of the statement and the text is on
    // disk before the reader opens it. Binary mode keeps "\n" unchanged on Windows.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  LoadedTables loaded_;
};

TEST_F(BesideTablesTest, BoxesAndClipsGoToTheirRows) {
  Table("a", {"DCIM\\1.JPG", "DCIM\\2.MP4", "DCIM\\3.JPG"});
  Table("b", {"x.JPG"});
  // Written with "/" where the run table has "\\": the same files.
  Write("a_boxes.csv",
        "file,category,confidence,x,y,width,height,frame\n"
        "DCIM/1.JPG,animal,0.900,0.1000,0.2000,0.3000,0.4000,\n"
        "DCIM/1.JPG,person,0.400,0.5000,0.5000,0.1000,0.1000,\n"
        "DCIM/2.MP4,animal,0.700,0.0000,0.0000,0.5000,0.5000,20\n");
  Write("a_clips.csv",
        "file,duration,frame_rate,best_frame,capped,damaged,frames,frame_p_animal\n"
        "DCIM/2.MP4,4.000,10.000,20,no,0,0 10 20 30 39,0.010 0.010 0.700 0.010 0.010\n");
  Result<std::vector<bool>> boxed = ReadBesideTables(loaded_);
  ASSERT_TRUE(boxed) << boxed.error().message;
  // One flag per row, a's three and then b's one. The third is true although 3.JPG has no box,
  // since the flag tells that the table was read, not that it holds the row.
  EXPECT_EQ(*boxed, (std::vector<bool>{true, true, true, false}));
  const std::vector<results::RunTableRow>& a = loaded_.tables[0].table.rows;
  ASSERT_EQ(a[0].result.boxes.size(), 2u);
  // "person" is index 1 of the output categories.
  EXPECT_EQ(a[0].result.boxes[1].category, 1);
  EXPECT_DOUBLE_EQ(a[0].result.boxes[0].h, 0.4);
  ASSERT_EQ(a[1].result.boxes.size(), 1u);
  EXPECT_EQ(a[1].result.boxes[0].frame, 20);
  EXPECT_TRUE(a[2].result.boxes.empty());
  EXPECT_FALSE(a[0].result.clip);
  ASSERT_TRUE(a[1].result.clip);
  EXPECT_EQ(a[1].result.clip->best_frame, 20);
  EXPECT_EQ(a[1].result.clip->frame_p_animal.size(), 5u);
  EXPECT_FALSE(loaded_.tables[1].table.rows[0].result.clip);
}

TEST_F(BesideTablesTest, AClassifiersBoxTableIsNotRead) {
  // Without io the model is no detector's. The text written below could not be parsed as a box
  // table, so success shows that it was left alone.
  loaded_.model.io.reset();
  Table("a", {"1.JPG"});
  Write("a_boxes.csv", "not a box table\n");
  Result<std::vector<bool>> boxed = ReadBesideTables(loaded_);
  ASSERT_TRUE(boxed) << boxed.error().message;
  EXPECT_EQ(*boxed, std::vector<bool>{false});
}

TEST_F(BesideTablesTest, BrokenTablesAreErrors) {
  Table("a", {"1.JPG"});
  const std::string boxes = os::PathText(dir_ / "a_boxes.csv");
  Write("a_boxes.csv", "file,category,confidence,x,y,width,height\n1.JPG,cat,0.5,0,0,1,1\n");
  Result<std::vector<bool>> bad = ReadBesideTables(loaded_);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message.rfind(boxes + ":2: ", 0), 0u) << bad.error().message;

  Write("a_boxes.csv", "file,category,confidence,x,y,width,height\n");
  Write("a_clips.csv", "file,duration\n");
  bad = ReadBesideTables(loaded_);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message.rfind(os::PathText(dir_ / "a_clips.csv") + ":1: ", 0), 0u)
      << bad.error().message;
}

}  // namespace
}  // namespace velt::exporter
