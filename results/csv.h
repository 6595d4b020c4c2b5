// Comma-separated records: cells quoted only where they need it, LF after
// every record, written through a buffer to an open file.
// Not thread-safe: one writer belongs to one caller.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/os.h"

namespace velt {

// True when the cell must go in double quotes: it holds a comma, a double
// quote, a CR or an LF, its first character is white space (Unicode
// White_Space, read as UTF-8), or it is exactly "\.". Never for "".
bool CsvNeedsQuotes(std::string_view cell);

// Appends one record to out: the cells joined by ",", quoted where needed
// (a quote inside doubled, CR and LF kept as they are), then "\n".
void AppendCsvRecord(std::string& out, const std::vector<std::string>& cells);

// Writes records to a file through a buffer. The file must outlive the
// writer. Errors are the file's write errors, unchanged.
class CsvWriter {
 public:
  explicit CsvWriter(os::File& file) : file_(file) {}
  CsvWriter(const CsvWriter&) = delete;
  CsvWriter& operator=(const CsvWriter&) = delete;

  Result<> Write(const std::vector<std::string>& cells);
  // Hands everything buffered to the file (not to stable storage).
  Result<> Flush();

 private:
  os::File& file_;
  std::string buf_;
};

}  // namespace velt
