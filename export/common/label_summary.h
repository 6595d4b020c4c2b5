// What velt's printed summary says of one animal label, as velt-export
// recomputes it from the tables and its outputs carry it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace velt::exporter {

struct LabelSummary {
  std::string label;
  int64_t events = 0;
  int64_t images = 0;
  int64_t folders = 0;
  std::optional<std::chrono::sys_seconds> first, last;  // capture-time span
};

}  // namespace velt::exporter
