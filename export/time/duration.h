// The one way velt-export reads a length of time: -visit-gap, -gap and the
// clock file's offsets. Pure functions; thread-safe.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace velt::exporter {

// A duration as a person writes it: parts in falling order, each at most
// once, optionally one space between them: whole numbers with a unit
// ("120s", "30m", "24h", "1d2h", "1d 2h 30m 5s"), and last a clock part
// "hh:mm:ss" or "hh:mm" (minutes and seconds below 60) instead of the
// hours, minutes and seconds units ("1d 02:30:00", "00:59:30"). At least
// one part; at most 100 years. nullopt for anything else ("", "2", "1h1d",
// "1:5:0", "-1h").
std::optional<std::chrono::seconds> ParseDuration(std::string_view text);

// A signed duration: "+" or "-" and then ParseDuration's form
// ("+1d 02:30:00", "-00:59:30", "+3h"). nullopt without the sign.
std::optional<std::chrono::seconds> ParseSignedDuration(std::string_view text);

// The form ParseDuration reads back: the non-zero units of d in falling
// order ("1d2h30m", "45s"; "0s" for zero), "-" in front of a negative one.
std::string DurationText(std::chrono::seconds d);

// A duration flag's value read by ParseDuration; "-NAME \"V\": not a
// duration (as 120s, 30m, 24h, 1d2h or 00:02:00)" when it is not one.
Result<std::chrono::seconds> ParseDurationFlag(std::string_view name, const std::string& value);

}  // namespace velt::exporter
