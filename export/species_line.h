// One line of velt's species table, as velt-export's summary recomputes it
// and its outputs carry it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace velt::exporter {

// One line of the species table.
struct SpeciesLine {
  std::string label;
  int64_t events = 0;
  int64_t images = 0;
  int64_t folders = 0;
  std::optional<std::chrono::sys_seconds> first, last;  // capture-time span
};

}  // namespace velt::exporter
