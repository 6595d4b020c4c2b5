// Readings of zone-following clocks.
#include "export/time/time_zone.h"

#include <algorithm>

namespace velt::exporter {

std::optional<TimeZone> FindTimeZone(std::string_view name) {
  const ZoneEntry* end = kZoneEntries + kZoneEntryCount;
  const ZoneEntry* at = std::lower_bound(
      kZoneEntries, end, name, [](const ZoneEntry& e, std::string_view n) { return e.name < n; });
  if (at == end || at->name != name) return std::nullopt;
  return TimeZone{at->name, at->changes};
}

std::chrono::seconds OffsetAt(const TimeZone& zone, std::chrono::sys_seconds instant) {
  const int64_t t = instant.time_since_epoch().count();
  // The last change at or before t; the first one holds from the start.
  auto after = std::upper_bound(zone.changes.begin() + 1, zone.changes.end(), t,
                                [](int64_t v, const ZoneChange& c) { return v < c.utc_second; });
  return std::chrono::seconds((after - 1)->offset_seconds);
}

std::chrono::sys_seconds InstantOfReading(const TimeZone& zone, std::chrono::sys_seconds reading) {
  // Offsets stay within a day of UTC, so the offsets in force a day before
  // and a day after the reading are the only candidates.
  const std::chrono::seconds before = OffsetAt(zone, reading - std::chrono::days(1));
  const std::chrono::seconds after = OffsetAt(zone, reading + std::chrono::days(1));
  std::optional<std::chrono::sys_seconds> found;
  for (std::chrono::seconds o : {before, after}) {
    const std::chrono::sys_seconds instant = reading - o;
    if (OffsetAt(zone, instant) == o && (!found || instant < *found)) found = instant;
  }
  return found ? *found : reading - before;
}

}  // namespace velt::exporter
