// Splitting velt's CSV form into records. No shared state.
#include "results/csv_reader.h"

namespace velt::results {

Result<std::vector<Cell>> CsvSplitter::Next() {
  std::vector<Cell> cells;
  for (;;) {
    Cell cell;
    if (pos_ < text_.size() && text_[pos_] == '"') {
      Result<> r = Quoted(cell);
      if (!r) return std::unexpected(r.error());
    } else {
      Unquoted(cell);
    }
    if (pos_ >= text_.size()) {
      return Fail("the last line has no line break at its end");
    }
    const char c = text_[pos_++];
    cells.push_back(std::move(cell));
    if (c == '\n') {
      ++line_;
      return cells;
    }
    if (c == '\r') return Fail("a carriage return outside quotes (velt ends lines with LF alone)");
    if (c == '"') return Fail("a double quote inside a cell that does not start with one");
    // c is ',': the next cell follows.
  }
}

// Reads up to the next ",", LF, CR or quote, which it leaves in place.
void CsvSplitter::Unquoted(Cell& cell) {
  const size_t end = text_.find_first_of(",\n\r\"", pos_);
  const size_t stop = end == std::string_view::npos ? text_.size() : end;
  cell.text.assign(text_.substr(pos_, stop - pos_));
  pos_ = stop;
}

// Reads a cell in quotes up to the character after its closing quote.
Result<> CsvSplitter::Quoted(Cell& cell) {
  cell.quoted = true;
  ++pos_;
  for (;;) {
    const size_t q = text_.find('"', pos_);
    if (q == std::string_view::npos) {
      return Fail("a quoted cell is not closed before the end of the file");
    }
    for (size_t i = pos_; i < q; ++i) line_ += text_[i] == '\n';
    cell.text.append(text_.substr(pos_, q - pos_));
    pos_ = q + 1;
    if (pos_ < text_.size() && text_[pos_] == '"') {
      cell.text += '"';
      ++pos_;
      continue;
    }
    if (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '\n') {
      return Fail("text after the closing quote of a cell");
    }
    return {};
  }
}

}  // namespace velt::results
