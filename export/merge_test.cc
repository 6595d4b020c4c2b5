// Tables combined under their names, and the merged table written back.
#include "export/merge.h"

#include <gtest/gtest.h>

#include "base/os.h"
#include "export/common/tables.h"
#include "results/run_table.h"

namespace velt::exporter {
namespace {

// A table that velt wrote, cells of every quoting case included.
const char kTable[] =
    "file,folder,time,label,p_animal,p_empty,p_deer,p_fox,error\n"
    "IMG_0001.JPG,.,2026-05-01 06:10:00,deer,0.6275,0.3725,0.6275,0.1000,\n"
    "\"a,b/\"\"q\"\".JPG\",\"a,b\",,fox,1.0000,-0.0000,0.0312,0.9999,\n"
    "\" x/y.JPG\",\" x\",,empty,nan,nan,inf,-inf,\n"
    "\\./z.JPG,\"\\.\",,,,,,,\"two\r\nlines, \"\"quoted\"\"\"\n"
    "c/d.JPG,c,,,,,,,\"\\.\"\n";

TEST(TablesTest, CombinedKeepsEachTablesPathsUnderItsName) {
  Result<results::RunTable> table = results::ParseRunTable("t.csv", kTable);
  ASSERT_TRUE(table) << table.error().message;
  LoadedTables loaded;
  loaded.model.classes = table->classes;
  loaded.tables = {{"north", "a.csv", *table}, {"south", "b.csv", *table}};
  const std::string sep(1, os::Separator());
  results::RunTable all = Combined(loaded, true);
  ASSERT_EQ(all.rows.size(), 10u);
  EXPECT_EQ(all.rows[0].file, "north" + sep + "IMG_0001.JPG");
  EXPECT_EQ(all.rows[0].folder, "north");
  EXPECT_EQ(all.rows[6].file, "south" + sep + "a,b/\"q\".JPG");
  EXPECT_EQ(all.rows[6].folder, "south" + sep + "a,b");
  // The merged table reads back, its folders matching its files.
  Result<results::RunTable> again = results::ParseRunTable("all.csv", results::RunTableText(all));
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(again->rows.size(), 10u);
  EXPECT_EQ(exporter::Combined(loaded, false).rows[6].file, "a,b/\"q\".JPG");
}

}  // namespace
}  // namespace velt::exporter
