// A table's records held as the CSV text they are written as, so that a
// package of millions of rows keeps one compact text per table rather than
// a string object per cell. Not thread-safe: one task owns a table.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velt::exporter {

class CsvRecords {
 public:
  // Appends one record, as results::AppendCsvRecord writes it.
  void push_back(const std::vector<std::string>& cells);

  // The number of records (the header, when there is one, counts).
  size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }

  // Record i's cells, read back from the text: what push_back was given.
  // REQUIRES: i < size().
  std::vector<std::string> operator[](size_t i) const;

  // The whole text, records in order, each ended by LF.
  const std::string& text() const { return text_; }
  // The text moved out; the table is empty afterwards.
  std::string TakeText();

  // Iterates the records as operator[] gives them.
  class Iterator {
   public:
    Iterator(const CsvRecords* table, size_t i) : table_(table), i_(i) {}
    std::vector<std::string> operator*() const { return (*table_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const Iterator&) const = default;

   private:
    const CsvRecords* table_;
    size_t i_;
  };
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }

 private:
  std::string text_;
  std::vector<size_t> starts_;  // where each record begins in text_
};

}  // namespace velt::exporter
