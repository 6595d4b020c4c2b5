/*
 * Checks ParseUserTable and the table it returns on literal texts passed under the name d.csv,
 * which comes back in front of positions and messages. The first test follows one untidy text
 * through to its header, rows, column lookup and positions. The second runs one cell per row
 * through FormulaWarning, and the last pairs rejected texts with their whole error message. Since
 * the messages are compared as full strings, a change of wording in the parser has to be made here
 * too.
 */
#include "export/common/user_table.h"

#include <gtest/gtest.h>

namespace velt::exporter {
namespace {

TEST(UserTableTest, ReadsWhatSpreadsheetsSave) {
  // A byte order mark, CRLF, quoted cells with a comma, a doubled quote and a
  // line break, spaces around cells, a short record, empty lines and a
  // trailing empty column.
  Result<UserTable> t = ParseUserTable("d.csv",
                                       "\xef\xbb\xbf"
                                       "a, b ,c,\r\n"
                                       "1, \"x, y\" ,\"say \"\"hi\"\"\"\r\n"
                                       ",,,\r\n"
                                       "\"two\nlines\",2\r\n"
                                       "3,4,5,\n");
  ASSERT_TRUE(t) << t.error().message;
  EXPECT_EQ(t->header, (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_EQ(t->rows.size(), 3u);
  EXPECT_EQ(t->rows[0].line, 2);
  EXPECT_EQ(t->rows[0].cells, (std::vector<std::string>{"1", "x, y", "say \"hi\""}));
  EXPECT_EQ(t->rows[1].line, 4);
  // The record has two cells under a header of three, so it is filled up with an empty one.
  EXPECT_EQ(t->rows[1].cells, (std::vector<std::string>{"two\nlines", "2", ""}));
  EXPECT_EQ(t->rows[2].line, 6);
  EXPECT_EQ(t->rows[2].cells, (std::vector<std::string>{"3", "4", "5"}));
  EXPECT_EQ(t->Column("c"), 2u);
  EXPECT_EQ(t->Column("d"), std::nullopt);
  // Where takes a column counted from 0 and prints it counted from 1, so column 1 becomes the
  // final 2.
  EXPECT_EQ(t->Where(t->rows[1], 1), "d.csv:4:2");
}

TEST(UserTableTest, FormulaLikeCells) {
  // A tab and a carriage return survive only inside quotes.
  Result<UserTable> t = ParseUserTable(
      "d.csv",
      "text\n=HYPERLINK(\"http://x\")\n+1 555\n-cmd|' /C calc'!A0\n@SUM(A1)\n\"\tx\"\n\"\ry\"\n"
      "-5.2\n+3\n-.5\n1e-3\n-1E+4\nplain\n- a list\n-\n");
  ASSERT_TRUE(t) << t.error().message;
  std::vector<std::string> got;
  // The table has one column, hence column 0. An empty string means no warning, and row i stands
  // on line i + 2 because the quoted carriage return does not count as a line end.
  for (const UserTableRow& row : t->rows) got.push_back(t->FormulaWarning(row, 0));
  const std::string tail =
      " starts as a spreadsheet formula does; kept as it is, but a spreadsheet that opens the "
      "package may run it";
  // A leading sign alone does not decide: -5.2, +3, -.5 and -1E+4 read as whole numbers and pass,
  // while "+1 555" and a lone "-" do not.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "d.csv:2:1: the cell \"=HYPERLINK(\\\"http://x\\\")\"" + tail,
                     "d.csv:3:1: the cell \"+1 555\"" + tail,
                     "d.csv:4:1: the cell \"-cmd|' /C calc'!A0\"" + tail,
                     "d.csv:5:1: the cell \"@SUM(A1)\"" + tail,
                     "d.csv:6:1: the cell \"\\tx\"" + tail,
                     "d.csv:7:1: the cell \"\\ry\"" + tail,
                     "",
                     "",
                     "",
                     "",
                     "",  // numbers
                     "",  // no formula sign in front
                     "d.csv:14:1: the cell \"- a list\"" + tail,
                     "d.csv:15:1: the cell \"-\"" + tail,
                 }));
}

TEST(UserTableTest, Errors) {
  struct {
    std::string text;
    std::string want;
  } cases[] = {
      {"", "d.csv: the file is empty"},
      {"\n,,\n", "d.csv: the file is empty"},
      {"a,,b\n", "d.csv:1:2: column 2 has no name"},
      {"a,b,a\n", "d.csv:1:3: column \"a\" is there twice"},
      {"a,b\n1,\"2\n3,4\n", "d.csv:2: a quote is not closed"},
      {"a,b\n1,\"2\"x\n", "d.csv:2:2: text after the closing quote"},
      {"a,b\n1,2,3\n", "d.csv:2:3: 3 cells, the header has 2"},
      {"a,b\n1,\xff\n", "d.csv:2:2: not UTF-8"},
  };
  for (const auto& c : cases) {
    Result<UserTable> t = ParseUserTable("d.csv", c.text);
    ASSERT_FALSE(t) << Quote(c.text);
    EXPECT_EQ(t.error().message, c.want) << Quote(c.text);
  }
}

}  // namespace
}  // namespace velt::exporter
