// A camera clock that followed a time zone with daylight-saving steps:
// finding the zone by its IANA name and turning its readings into instants.
// Pure functions over built-in data; thread-safe.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string_view>

#include "export/time/zone_table.h"

namespace velt::exporter {

// A zone's offsets from 2000 to 2070; a value, cheap to copy.
struct TimeZone {
  std::string_view name;
  std::span<const ZoneChange> changes;
};

// The zone of an IANA name ("Europe/Berlin"; exact letter case), or
// nullopt when the built-in table has no such zone.
std::optional<TimeZone> FindTimeZone(std::string_view name);

// The zone's offset from UTC at an instant; before 2000 the offset of
// 2000-01-01, after 2070 the last one.
std::chrono::seconds OffsetAt(const TimeZone& zone, std::chrono::sys_seconds instant);

// The instant at which the zone's clocks showed reading (a local time held
// as if it were UTC). A reading the clocks showed twice (the hour after a
// step back) is the earlier instant; one they skipped (the hour of a step
// forward) takes the offset in force before the step.
std::chrono::sys_seconds InstantOfReading(const TimeZone& zone, std::chrono::sys_seconds reading);

}  // namespace velt::exporter
