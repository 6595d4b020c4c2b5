// Numbers as text with a fixed count of decimals.
#include "base/number_text.h"

#include <cstdio>

namespace velt::base {

std::string FixedText(double value, int decimals) {
  char small[64];
  const int n = std::snprintf(small, sizeof small, "%.*f", decimals, value);
  if (n < 0) return "";
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  // A number too large for the buffer above (up to 309 digits before the point).
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
  text.resize(static_cast<size_t>(n));
  return text;
}

}  // namespace velt::base
