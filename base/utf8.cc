// The UTF-8 check, by the sequence rule the JSON reader uses.
#include "base/utf8.h"

#include <cstddef>

#include "base/json_internal.h"

namespace velt::base {

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = json::ValidSequence(text, i);
    // Returning here also keeps the loop finite, as adding 0 would never advance i.
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::optional<TextPlace> FirstInvalidUtf8(std::string_view text) {
  TextPlace place;
  for (size_t i = 0; i < text.size();) {
    const size_t n = json::ValidSequence(text, i);
    if (n == 0) return place;
    if (text[i] == '\n') {
      ++place.line;
      place.column = 1;
    } else {
      ++place.column;
    }
    i += n;
  }
  return std::nullopt;
}

}  // namespace velt::base
