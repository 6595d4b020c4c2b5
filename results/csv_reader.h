// Reading comma-separated records in exactly the form velt's writer makes
// them (results/csv.h): the strict readers of velt's tables share it. A
// splitter belongs to one caller; different ones need no coordination.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velt::results {

// One cell as it stood in the file.
struct Cell {
  std::string text;
  bool quoted = false;
};

// Splits a text into records of cells, checking the CSV form: cells
// separated by ",", every record (the last one too) ended by LF, a cell in
// double quotes with a quote inside written twice, CR only inside quotes.
// Errors: "the last line has no line break at its end", "a carriage return
// outside quotes (velt ends lines with LF alone)", "a double quote inside a
// cell that does not start with one", "a quoted cell is not closed before
// the end of the file", "text after the closing quote of a cell".
class CsvSplitter {
 public:
  explicit CsvSplitter(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  // The line the next record starts on (the first line is 1).
  int64_t line() const { return line_; }

  // The next record. REQUIRES: !AtEnd().
  Result<std::vector<Cell>> Next();

 private:
  void Unquoted(Cell& cell);
  Result<> Quoted(Cell& cell);

  std::string_view text_;
  size_t pos_ = 0;
  int64_t line_ = 1;
};

}  // namespace velt::results
