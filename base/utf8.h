// The UTF-8 rule that readers of text files apply before they take a text,
// and the place of the first fault for their messages. Pure functions;
// thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velt::base {

// Whether text is well-formed UTF-8: no stray continuation bytes, no
// overlong forms, no surrogates, nothing above U+10FFFF, no sequence cut
// off at the end. The empty text is.
bool IsValidUtf8(std::string_view text);

// Where in a text a reader's message points: a line (LF ends one; the
// first is 1) and a column (characters from the line's start; the first
// is 1).
struct TextPlace {
  int64_t line = 1;
  int64_t column = 1;
};

// The place of the first byte that is not part of well-formed UTF-8 (as
// IsValidUtf8 judges it), or nullopt when the whole text is.
std::optional<TextPlace> FirstInvalidUtf8(std::string_view text);

}  // namespace velt::base
