// Simple Unicode case folding of member names. Pure functions; safe from
// any thread.
#include <algorithm>

#include "base/json.h"
#include "base/json_internal.h"

namespace velt::json {

char32_t SimpleFold(char32_t c) {
  const FoldRange* end = kFoldRanges + kFoldRangeCount;
  // The last run that starts at or before c.
  const FoldRange* r = std::upper_bound(kFoldRanges, end, c,
                                        [](char32_t x, const FoldRange& f) { return x < f.first; });
  if (r == kFoldRanges) return c;
  --r;
  if (c > r->last || (c - r->first) % r->stride != 0) return c;
  return static_cast<char32_t>(static_cast<int64_t>(c) + r->delta);
}

bool FoldEqual(std::string_view a, std::string_view b) {
  // Each code point is replaced by its fold target, so every member of a
  // fold orbit (k, K, U+212A KELVIN SIGN) lands on the same one.
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    unsigned char x = a[i];
    unsigned char y = b[j];
    if (x < 0x80 && y < 0x80) {
      if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
      if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
      if (x != y) return false;
      ++i;
      ++j;
      continue;
    }
    if (SimpleFold(NextCodePoint(a, i)) != SimpleFold(NextCodePoint(b, j))) return false;
  }
  return i == a.size() && j == b.size();
}

}  // namespace velt::json
