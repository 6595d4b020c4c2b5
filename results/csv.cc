// CSV quoting and records.
#include "results/csv.h"

#include <cstddef>
#include <cstdint>

namespace velt::results {
namespace {

// The first code point of text when it starts with well-formed UTF-8 of up
// to three bytes (every white-space character fits in three); else -1.
int32_t FirstCodePoint(std::string_view text) {
  auto b = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  // The bounds check makes a sequence cut off at the end of text count as malformed instead of
  // reading past it.
  auto cont = [&](size_t i) { return i < text.size() && (b(i) & 0xC0) == 0x80; };
  if (text.empty()) return -1;
  if (b(0) < 0x80) return b(0);
  if ((b(0) & 0xE0) == 0xC0 && cont(1)) {
    int32_t c = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    // Refuses overlong forms: the bytes C0 A0 would otherwise decode to 0x20 and pass for a space.
    return c >= 0x80 ? c : -1;
  }
  if ((b(0) & 0xF0) == 0xE0 && cont(1) && cont(2)) {
    int32_t c = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    // The same for three bytes: E0 82 A0 would decode to 0xA0, which IsWhiteSpace accepts.
    return c >= 0x800 ? c : -1;
  }
  return -1;
}

bool IsWhiteSpace(int32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

bool CsvNeedsQuotes(std::string_view cell) {
  if (cell.empty()) return false;
  if (cell == "\\.") return true;
  if (cell.find_first_of(",\"\r\n") != std::string_view::npos) return true;
  // Malformed UTF-8 gives -1, which is in none of the white-space ranges, so such a cell stays
  // unquoted.
  return IsWhiteSpace(FirstCodePoint(cell));
}

void AppendCsvRecord(std::string& out, const std::vector<std::string>& cells) {
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& cell = cells[i];
    if (!CsvNeedsQuotes(cell)) {
      out += cell;
      continue;
    }
    out += '"';
    for (char c : cell) {
      // Doubles a quote inside the cell: a"b is written as "a""b".
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += '\n';
}

}  // namespace velt::results
