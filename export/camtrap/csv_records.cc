// A table's records as CSV text.
#include "export/camtrap/csv_records.h"

#include <string_view>
#include <utility>

#include "results/csv.h"
#include "results/csv_reader.h"

namespace velt::exporter {

void CsvRecords::push_back(const std::vector<std::string>& cells) {
  // Taken before the append, so that it marks where this record begins; the first one gets 0.
  starts_.push_back(text_.size());
  results::AppendCsvRecord(text_, cells);
}

std::vector<std::string> CsvRecords::operator[](size_t i) const {
  // The last record has no successor and ends with the text.
  const size_t end = i + 1 < starts_.size() ? starts_[i + 1] : text_.size();
  // push_back wrote it, so it splits.
  results::CsvSplitter splitter(std::string_view(text_).substr(starts_[i], end - starts_[i]));
  Result<std::vector<results::Cell>> record = splitter.Next();
  std::vector<std::string> cells;
  if (!record) return cells;
  cells.reserve(record->size());
  for (results::Cell& c : *record) cells.push_back(std::move(c.text));
  return cells;
}

std::string CsvRecords::TakeText() {
  // The offsets go together with the text: kept, they would point into an empty string and size()
  // would still count the old records.
  starts_.clear();
  starts_.shrink_to_fit();
  return std::exchange(text_, {});
}

}  // namespace velt::exporter
