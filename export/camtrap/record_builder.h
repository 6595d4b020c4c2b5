// RecordBuilder: one record of a table, its cells set by column name under
// the table's header. A value for one thread; not shared.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velt::exporter {

class RecordBuilder {
 public:
  // REQUIRES: header outlives the builder.
  explicit RecordBuilder(const std::vector<std::string>& header);

  // Puts value in column's cell, replacing what was there. A column that
  // the header does not have is kept for Build to fail on.
  void Set(std::string_view column, std::string value);

  // The cells in the header's order, "" where nothing was set. Fails on the
  // first column given to Set that the header lacks: "no column "COLUMN" in
  // the header".
  Result<std::vector<std::string>> Build();

 private:
  const std::vector<std::string>& header_;
  std::vector<std::string> cells_;
  std::string unknown_;  // the first column not in header_; empty when none
};

}  // namespace velt::exporter
