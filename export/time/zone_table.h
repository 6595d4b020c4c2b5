// The UTC offsets of the IANA time zones from 2000 to 2070, built into the
// program (zone_table.cc, written by zone_table.py). Constant data;
// thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace velt::exporter {

// From utc_second on (seconds since 1970 UTC), the zone's clocks are
// offset_seconds ahead of UTC.
struct ZoneChange {
  int64_t utc_second = 0;
  int32_t offset_seconds = 0;
};

// A zone's offsets: the first change holds the offset at 2000-01-01 (its
// utc_second is 0); the others follow in time order.
struct ZoneEntry {
  std::string_view name;
  std::span<const ZoneChange> changes;
};

// Sorted by name (byte-wise).
extern const ZoneEntry kZoneEntries[];
extern const size_t kZoneEntryCount;

}  // namespace velt::exporter
