// Texts that name a temporary file of the durable writer (".NAME.tmpN"),
// with its random number N written as "N", so that tests can compare them
// whole. Test-only.
#pragma once

#include <cctype>
#include <string>

namespace velt {

// text with the digits after every ".tmp" replaced by one "N".
inline std::string WithoutTempNumbers(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 4, ".tmp") == 0 && i + 4 < text.size() &&
        std::isdigit(static_cast<unsigned char>(text[i + 4]))) {
      out += ".tmpN";
      i += 4;
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
      continue;
    }
    out += text[i++];
  }
  return out;
}

}  // namespace velt
