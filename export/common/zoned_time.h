// Times with a zone as Camtrap DP writes them ("2026-03-03T21:14:05+01:00"),
// made from velt's camera clock readings and a UTC offset, and read from
// what a person writes in a deployments file. Pure functions; thread-safe.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace velt::exporter {

// A clock reading (a local time held as if it were UTC, like velt's
// capture times) and the UTC offset of the clock in minutes.
struct ZonedTime {
  std::chrono::sys_seconds reading{};
  int offset_minutes = 0;

  // The instant it names: reading minus the offset.
  std::chrono::sys_seconds Instant() const {
    return reading - std::chrono::minutes(offset_minutes);
  }
};

// The offset of "+hh:mm", "-hh:mm" (hh at most 14, mm below 60, at most
// +/-14:00) or "Z", in minutes; nullopt for anything else ("+2", "+0200").
std::optional<int> ParseUtcOffset(std::string_view text);

// "+hh:mm" / "-hh:mm", and "Z" for 0.
std::string FormatUtcOffset(int offset_minutes);

// "YYYY-MM-DDThh:mm:ss" followed by FormatUtcOffset of t's offset.
std::string FormatZoned(const ZonedTime& t);

// An instant in UTC: "YYYY-MM-DDThh:mm:ssZ".
std::string FormatUtc(std::chrono::sys_seconds t);

// "YYYY-MM-DD" of a clock reading.
std::string FormatReadingDate(std::chrono::sys_seconds reading);

// What a person wrote for a time in a deployments file.
struct WrittenTime {
  std::chrono::sys_seconds reading{};  // the date and time as written
  std::optional<int> offset_minutes;   // the zone written after it, if any
  bool date_only = false;              // only "YYYY-MM-DD" was written
};

// "YYYY-MM-DD", "YYYY-MM-DD hh:mm[:ss]" or "YYYY-MM-DDThh:mm[:ss]", each
// optionally followed by "Z" or "+hh:mm" / "-hh:mm"; a real date and time of
// day. nullopt otherwise.
std::optional<WrittenTime> ParseWrittenTime(std::string_view text);

}  // namespace velt::exporter
