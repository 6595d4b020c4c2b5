// A record filled by column name.
#include "export/camtrap/record_builder.h"

#include <algorithm>

namespace velt::exporter {

RecordBuilder::RecordBuilder(const std::vector<std::string>& header)
    : header_(header), cells_(header.size()) {}

void RecordBuilder::Set(std::string_view column, std::string value) {
  auto at = std::find(header_.begin(), header_.end(), column);
  if (at == header_.end()) {
    // Keeps the first unknown name only; later ones don't replace it.
    if (unknown_.empty()) unknown_ = std::string(column);
    return;
  }
  // cells_ was sized from the header, so a position found there is a valid index here.
  cells_[static_cast<size_t>(at - header_.begin())] = std::move(value);
}

Result<std::vector<std::string>> RecordBuilder::Build() {
  if (!unknown_.empty()) return Fail("no column " + Quote(unknown_) + " in the header");
  // Moves the cells out, so a builder yields its record once.
  return std::move(cells_);
}

}  // namespace velt::exporter
