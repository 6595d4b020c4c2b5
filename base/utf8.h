// The UTF-8 rule that readers of text files apply before they take a text.
// A pure function; thread-safe.
#pragma once

#include <string_view>

namespace velt::base {

// Whether text is well-formed UTF-8: no stray continuation bytes, no
// overlong forms, no surrogates, nothing above U+10FFFF, no sequence cut
// off at the end. The empty text is.
bool IsValidUtf8(std::string_view text);

}  // namespace velt::base
