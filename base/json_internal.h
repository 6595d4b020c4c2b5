// Helpers shared by the JSON reader, writer and case folding: UTF-8
// decoding and the simple case-folding table. Pure functions and constant
// data; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velt::json {

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at s[i],
// or 0 when the byte there starts none (a stray continuation byte, an
// overlong form, a surrogate, a code point above U+10FFFF, a cut-off
// sequence). REQUIRES: i < s.size().
inline size_t ValidSequence(std::string_view s, size_t i) {
  auto at = [&](size_t k) -> unsigned {
    return k < s.size() ? static_cast<unsigned char>(s[k]) : 0;
  };
  auto cont = [](unsigned c) { return c >= 0x80 && c <= 0xBF; };
  unsigned c = at(i);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(at(i + 1)) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    unsigned c1 = at(i + 1);
    unsigned lo = c == 0xE0 ? 0xA0 : 0x80;
    unsigned hi = c == 0xED ? 0x9F : 0xBF;
    return c1 >= lo && c1 <= hi && cont(at(i + 2)) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    unsigned c1 = at(i + 1);
    unsigned lo = c == 0xF0 ? 0x90 : 0x80;
    unsigned hi = c == 0xF4 ? 0x8F : 0xBF;
    return c1 >= lo && c1 <= hi && cont(at(i + 2)) && cont(at(i + 3)) ? 4 : 0;
  }
  return 0;
}

// The code point at s[i], moving i past it. A byte that starts no
// well-formed sequence reads as U+FFFD and moves i by one.
// REQUIRES: i < s.size().
inline char32_t NextCodePoint(std::string_view s, size_t& i) {
  size_t n = ValidSequence(s, i);
  auto b = [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k])); };
  char32_t c;
  switch (n) {
    case 1:
      c = b(0);
      break;
    case 2:
      c = (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
      break;
    case 3:
      c = (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
      break;
    case 4:
      c = (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
      break;
    default:
      i += 1;
      return 0xFFFD;
  }
  i += n;
  return c;
}

// Appends the UTF-8 form of c. REQUIRES: c is a Unicode scalar value.
inline void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// A run of the case-folding table: first, first + stride, ... up to last
// fold to themselves plus delta. Sorted by first, runs do not overlap.
struct FoldRange {
  uint32_t first;
  uint32_t last;
  int32_t delta;
  uint8_t stride;
};

// Generated from Unicode's CaseFolding.txt by base/json_fold_table.py.
extern const FoldRange kFoldRanges[];
extern const size_t kFoldRangeCount;

// The simple case folding of c (c itself when it has none).
char32_t SimpleFold(char32_t c);

}  // namespace velt::json
