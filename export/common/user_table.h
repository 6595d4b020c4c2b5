// The reader of the small CSV files a person fills in for velt-export (the
// deployments and names files), as spreadsheets save them: an optional
// UTF-8 byte order mark, CRLF or LF line ends, cells in double quotes where
// they need it. Pure functions; safe to call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velt::exporter {

struct UserTableRow {
  int64_t line = 0;                // the line where the record starts (the header is line 1)
  std::vector<std::string> cells;  // exactly one per header column, trimmed
};

struct UserTable {
  std::string name;                 // the file as named in messages
  std::vector<std::string> header;  // column names, trimmed
  std::vector<UserTableRow> rows;   // records that hold some text, in file order

  // The index of the column named exactly name, or nullopt.
  std::optional<size_t> Column(std::string_view column) const;
  // "NAME:LINE:COLUMN: what" for the cell of row in column (0-based).
  std::string Where(const UserTableRow& row, size_t column) const;
  // For a text cell that a spreadsheet opening the package would take as a
  // formula (it starts with =, +, -, @, a tab or a carriage return and is
  // not a number such as -5.2 or +1e3): the warning "NAME:LINE:COLUMN: the
  // cell \"=1+1\" starts as a spreadsheet formula does; kept as it is, but
  // a spreadsheet that opens the package may run it"; else "".
  std::string FormulaWarning(const UserTableRow& row, size_t column) const;
};

// Parses a whole file. Cells lose the spaces and tabs around them (inside
// quotes they stay); a quote inside a quoted cell is written twice. A
// record with fewer cells than the header gets empty ones; records whose
// cells are all empty are skipped. Errors, name first: "NAME: the file is
// empty", "NAME:1:3: column 3 has no name", "NAME:1:4: column \"x\" is
// there twice", "NAME:7: a quote is not closed", "NAME:7:2: text after the
// closing quote", "NAME:7:9: 9 cells, the header has 8",
// "NAME:7:2: not UTF-8".
Result<UserTable> ParseUserTable(std::string_view name, std::string_view text);

}  // namespace velt::exporter
