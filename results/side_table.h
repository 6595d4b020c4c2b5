// What the tables velt writes beside a run table (the box table, the clip
// table) share: where they go, how large a reader takes them, and the
// number cells their readers accept. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velt::results {

// The largest table beside a run table that is read: larger than the
// largest run table (kMaxRunTableBytes), as a picture may have many boxes.
inline constexpr uint64_t kMaxSideTableBytes = uint64_t{1} << 31;

// Where the table beside the run table at csv_path goes: "NAME.csv" gives
// "NAME" + suffix, any other path gets suffix appended.
std::string SideTablePath(std::string_view csv_path, std::string_view suffix);

// A number as velt writes one: digits with at most one point, and nothing
// else (no sign, space, exponent, hexadecimal or "inf"); nullopt otherwise.
std::optional<double> PlainNumber(std::string_view text);

// A count as velt writes one: 1 to 18 digits; nullopt otherwise.
std::optional<int64_t> PlainCount(std::string_view text);

}  // namespace velt::results
