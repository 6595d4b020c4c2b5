// Text for the pages of the HTML report: escaping for element content and
// attribute values, and relative URLs made from file paths. Pure functions;
// safe to call from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velt::exporter {

// text with "&", "<", ">", '"' and "'" written as character references, so
// that it shows as written both between tags and inside a quoted attribute
// value. Every other byte, UTF-8 or not, passes unchanged.
std::string HtmlEscape(std::string_view text);

// The URL of a relative path (elements in the platform's form), for an href
// or src: its elements joined by "/", every byte outside A-Z a-z 0-9 and
// "-._~" percent-encoded ("%3C" for "<", "%23" for "#", UTF-8 bytes one by
// one), so that no name is read as a query, fragment or scheme. A path with
// a root (no relative form) becomes a "file://" URL of its elements.
std::string UrlOfPath(const std::filesystem::path& path);

}  // namespace velt::exporter
