// The reader of hand-filled CSV files.
#include "export/common/user_table.h"

#include <cstddef>

#include "base/utf8.h"

namespace velt::exporter {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An optional sign, digits with an optional fraction (or a fraction
// alone), an optional exponent: what spreadsheets read as a number.
bool IsDecimalNumber(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  // At least one digit is needed on either side of the point: "5." and "+.5" pass, "-" and "." do
  // not.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exponent = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  // Anything left over makes it no number: "-1+2" stops at the second sign, so FormulaWarning
  // still reports it.
  return i == s.size();
}

std::string Trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// A record as it stands in the file: line is where it starts, and cells may be fewer or more than
// the header's until ParseUserTable evens them out.
struct RawRecord {
  int64_t line = 0;
  std::vector<std::string> cells;
};

// Splits text into records of cells, as written (quotes removed).
Result<std::vector<RawRecord>> SplitRecords(std::string_view name, std::string_view text) {
  std::vector<RawRecord> records;
  int64_t line = 1;
  size_t i = 0;
  const std::string where = std::string(name) + ":";
  // A line break at the end of the text ends the last record and starts no further one.
  while (i < text.size()) {
    RawRecord record{line, {}};
    for (;;) {  // one cell per turn
      std::string cell;
      size_t column = record.cells.size() + 1;
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
      if (i < text.size() && text[i] == '"') {
        // An unclosed quote runs to the end of the text, so the error names the line where it
        // opened.
        int64_t start_line = line;
        ++i;
        for (;;) {
          if (i >= text.size()) {
            return Fail(where + std::to_string(start_line) + ": a quote is not closed");
          }
          if (text[i] == '"') {
            // Two quotes in a row stand for one: "a""b" in quotes reads as a"b. A single one
            // closes the cell.
            if (i + 1 < text.size() && text[i + 1] == '"') {
              cell += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          // A line break inside quotes belongs to the cell but still counts as a line, which keeps
          // the numbers of later records right.
          if (text[i] == '\n') ++line;
          cell += text[i++];
        }
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i < text.size() && text[i] != ',' && text[i] != '\n' &&
            !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
          return Fail(where + std::to_string(line) + ":" + std::to_string(column) +
                      ": text after the closing quote");
        }
      } else {
        // A quote that is not the first character is plain text here, so 5" stays as typed.
        size_t b = i;
        while (i < text.size() && text[i] != ',' && text[i] != '\n') ++i;
        std::string_view raw = text.substr(b, i - b);
        // The carriage return of a CRLF goes before trimming, since Trimmed removes spaces and
        // tabs only and would stop at it.
        if (!raw.empty() && raw.back() == '\r' && (i >= text.size() || text[i] == '\n')) {
          raw.remove_suffix(1);
        }
        cell = Trimmed(raw);
      }
      // Splitting by bytes first does no harm: in UTF-8 no byte of a longer character equals a
      // comma, a quote or a line break.
      if (!base::IsValidUtf8(cell)) {
        return Fail(where + std::to_string(record.line) + ":" + std::to_string(column) +
                    ": not UTF-8");
      }
      record.cells.push_back(std::move(cell));
      // A comma promises another cell, even at the end of the text: "a," gives two cells, the
      // second empty.
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      // Reached only after a quoted cell, as an unquoted one runs up to the comma, the line feed
      // or the end.
      if (i < text.size() && text[i] == '\r') ++i;
      if (i < text.size() && text[i] == '\n') {
        ++i;
        ++line;
      }
      break;
    }
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace

std::optional<size_t> UserTable::Column(std::string_view column) const {
  for (size_t i = 0; i < header.size(); ++i) {
    // Letter case counts. ParseUserTable refuses repeated names, so in its tables the first match
    // is the only one.
    if (header[i] == column) return i;
  }
  return std::nullopt;
}

std::string UserTable::Where(const UserTableRow& row, size_t column) const {
  return name + ":" + std::to_string(row.line) + ":" + std::to_string(column + 1);
}

std::string UserTable::FormulaWarning(const UserTableRow& row, size_t column) const {
  // column must be below the header's size, as a result of Column is; the parser gives each row
  // that many cells.
  const std::string& cell = row.cells[column];
  if (cell.empty() || std::string_view("=+-@\t\r").find(cell[0]) == std::string_view::npos)
    return "";
  if (IsDecimalNumber(cell)) return "";
  return Where(row, column) + ": the cell " + Quote(cell) +
         " starts as a spreadsheet formula does; kept as it is, but a spreadsheet that opens the "
         "package may run it";
}

Result<UserTable> ParseUserTable(std::string_view name, std::string_view text) {
  // Left in place, the mark would become part of the first column's name, and Column would not
  // find it; a quote after it would not open a quoted cell.
  if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
  Result<std::vector<RawRecord>> records = SplitRecords(name, text);
  if (!records) return std::unexpected(records.error());
  UserTable table;
  table.name = std::string(name);
  auto blank = [](const RawRecord& r) {
    for (const std::string& c : r.cells) {
      if (!c.empty()) return false;
    }
    return true;
  };
  size_t first = 0;
  while (first < records->size() && blank((*records)[first])) ++first;
  // Also the answer for a file of nothing but commas, spaces and line breaks.
  if (first == records->size()) return Fail(table.name + ": the file is empty");
  const RawRecord& head = (*records)[first];
  table.header = head.cells;
  // Spreadsheets may add empty cells after the last named column.
  while (!table.header.empty() && table.header.back().empty()) table.header.pop_back();
  for (size_t c = 0; c < table.header.size(); ++c) {
    std::string at = table.name + ":" + std::to_string(head.line) + ":" + std::to_string(c + 1);
    if (table.header[c].empty())
      return Fail(at + ": column " + std::to_string(c + 1) + " has no name");
    // Looks only at the columns before c, so the error points at the second of the two.
    for (size_t d = 0; d < c; ++d) {
      if (table.header[d] == table.header[c]) {
        return Fail(at + ": column " + Quote(table.header[c]) + " is there twice");
      }
    }
  }
  for (size_t r = first + 1; r < records->size(); ++r) {
    RawRecord& raw = (*records)[r];
    if (blank(raw)) continue;
    // Only empty cells beyond the header are forgiven. With 8 columns, a record of 10 cells passes
    // if the last two are empty; with text in the ninth, last stops at 9 and the record is
    // refused.
    size_t last = raw.cells.size();
    while (last > table.header.size() && raw.cells[last - 1].empty()) --last;
    if (last > table.header.size()) {
      return Fail(table.name + ":" + std::to_string(raw.line) + ":" + std::to_string(last) + ": " +
                  std::to_string(last) + " cells, the header has " +
                  std::to_string(table.header.size()));
    }
    // Cuts off the empty extras and fills a short record with empty cells, so that a column index
    // fits every row.
    raw.cells.resize(table.header.size());
    table.rows.push_back(UserTableRow{raw.line, std::move(raw.cells)});
  }
  return table;
}

}  // namespace velt::exporter
