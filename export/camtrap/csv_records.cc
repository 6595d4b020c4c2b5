// A table's records as CSV text.
#include "export/camtrap/csv_records.h"

#include <utility>

#include "results/csv.h"

namespace velt::exporter {

void CsvRecords::push_back(const std::vector<std::string>& cells) {
  starts_.push_back(text_.size());
  results::AppendCsvRecord(text_, cells);
}

std::vector<std::string> CsvRecords::operator[](size_t i) const {
  const size_t end = i + 1 < starts_.size() ? starts_[i + 1] : text_.size();
  std::vector<std::string> cells(1);
  bool quoted = false;
  // The record's last byte is its LF.
  for (size_t k = starts_[i]; k + 1 < end; ++k) {
    const char c = text_[k];
    if (quoted) {
      if (c != '"') {
        cells.back() += c;
      } else if (k + 2 < end && text_[k + 1] == '"') {
        cells.back() += '"';
        ++k;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  return cells;
}

std::string CsvRecords::TakeText() {
  starts_.clear();
  starts_.shrink_to_fit();
  return std::exchange(text_, {});
}

}  // namespace velt::exporter
