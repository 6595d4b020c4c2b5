// Comma-separated records: cells quoted only where they need it, LF after
// every record. Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velt::results {

// True when the cell must go in double quotes: it holds a comma, a double
// quote, a CR or an LF, its first character is white space (Unicode
// White_Space, read as UTF-8), or it is exactly "\.". Never for "".
bool CsvNeedsQuotes(std::string_view cell);

// Appends one record to out: the cells joined by ",", quoted where needed
// (a quote inside doubled, CR and LF kept as they are), then "\n".
void AppendCsvRecord(std::string& out, const std::vector<std::string>& cells);

}  // namespace velt::results
