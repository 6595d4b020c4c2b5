// The JSON writer: Encode. Pure functions; safe from any thread.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json.h"
#include "base/json_internal.h"
#include "base/json_walk.h"

namespace velt::json {
namespace {

// The shortest decimal text that reads back to d, laid out as JavaScript's
// Number::toString does: plain decimal for 1e-6 <= |d| < 1e21, otherwise
// d[.ddd]e±n. REQUIRES: d is finite.
void AppendNumber(std::string& out, double d) {
  if (d == 0) {
    out += std::signbit(d) ? "-0" : "0";
    return;
  }
  // Scientific form gives the shortest digits and their exponent:
  // "-1.2345e+05" is digits 12345 with the point after the first.
  char buf[64];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c >= '0' && c <= '9') digits += c;
  }
  int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  int count = static_cast<int>(digits.size());

  if (d < 0) out += '-';
  if (exponent >= 21 || exponent < -6) {
    out += digits[0];
    if (count > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += exponent < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(exponent));
  } else if (exponent < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  } else if (count <= exponent + 1) {
    out += digits;
    out.append(static_cast<size_t>(exponent + 1 - count), '0');
  } else {
    out.append(digits, 0, static_cast<size_t>(exponent) + 1);
    out += '.';
    out.append(digits, static_cast<size_t>(exponent) + 1);
  }
}

// A decimal number as the digits of its value without leading or trailing
// zeros and the exponent that puts the point before the first of them:
// "-0.0120e3" is 12 with exponent 2 (0.12e2). Zero has no digits.
struct Decimal {
  bool negative = false;
  std::string digits;
  int64_t exponent = 0;
  bool operator==(const Decimal&) const = default;
};

// REQUIRES: text is a JSON number.
Decimal DecimalOf(std::string_view text) {
  Decimal d;
  size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    d.negative = true;
    ++i;
  }
  int64_t point = 0;  // digits before the point, leading zeros left out
  bool before_point = true;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    char c = text[i];
    if (c == '.') {
      before_point = false;
      continue;
    }
    if (d.digits.empty() && c == '0') {
      if (!before_point) --point;
      continue;
    }
    d.digits += c;
    if (before_point) ++point;
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) return d;  // zero of either sign, whatever the exponent
  int64_t e = 0;
  bool e_negative = false;
  if (i < text.size()) {
    ++i;  // 'e' or 'E'
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) e_negative = text[i++] == '-';
    // Saturated far beyond any exponent a double's text has, so that a
    // saturated exponent never matches one.
    for (; i < text.size(); ++i) e = std::min<int64_t>(e * 10 + (text[i] - '0'), int64_t{1} << 40);
  }
  d.exponent = point + (e_negative ? -e : e);
  return d;
}

void AppendString(std::string& out, std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      size_t n = ValidSequence(s, i);
      if (n == 0) {
        out += kReplacement;
        ++i;
        continue;
      }
      // U+2028 and U+2029 end a line in JavaScript source.
      if (n == 3 && c == 0xE2 && s[i + 1] == '\x80' && (s[i + 2] == '\xA8' || s[i + 2] == '\xA9')) {
        out += s[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      } else {
        out.append(s.substr(i, n));
      }
      i += n;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      // Escaped so that the text is safe to embed in HTML.
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

// s with every byte that starts no well-formed UTF-8 sequence replaced by
// U+FFFD, which is how a name is written and so how it sorts.
std::string WellFormed(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (size_t n = ValidSequence(s, i); n > 0) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out += kReplacement;
      ++i;
    }
  }
  return out;
}

Result<> Encode(std::string& out, const Value& v);
Result<> EncodeText(std::string& out, std::string_view text);

// An object's members, each a value or the text of one: sorted by name as
// written; a stable sort keeps document order among equal names, so the
// last of each run is the one that wins.
struct Entry {
  std::string name;
  const Value* value;     // or, when null,
  std::string_view text;  // the value's JSON text
};

Result<> EncodeMembers(std::string& out, std::vector<Entry>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.name < b.name; });
  out += '{';
  bool first = true;
  for (size_t k = 0; k < entries.size(); ++k) {
    if (k + 1 < entries.size() && entries[k + 1].name == entries[k].name) continue;
    if (!first) out += ',';
    first = false;
    AppendString(out, entries[k].name);
    out += ':';
    const Entry& e = entries[k];
    if (Result<> r = e.value ? Encode(out, *e.value) : EncodeText(out, e.text); !r) return r;
  }
  out += '}';
  return {};
}

// A validated JSON text written as Encode writes Parse(text), without its
// tree: arrays stream, an object holds only its member list while it sorts.
Result<> EncodeText(std::string& out, std::string_view text) {
  switch (KindOf(text)) {
    case Value::Kind::kArray: {
      out += '[';
      ElementWalk walk(text);
      bool first = true;
      for (std::string_view element; walk.Next(element);) {
        if (!first) out += ',';
        first = false;
        if (Result<> r = EncodeText(out, element); !r) return r;
      }
      out += ']';
      return {};
    }
    case Value::Kind::kObject: {
      std::vector<Entry> entries;
      MemberWalk walk(text);
      for (std::string_view name, value; walk.Next(name, value);) {
        entries.push_back({StringOf(name), nullptr, value});
      }
      return EncodeMembers(out, entries);
    }
    default:
      return Encode(out, *Parse(text));
  }
}

Result<> Encode(std::string& out, const Value& v) {
  switch (v.kind) {
    case Value::Kind::kNull:
      out += "null";
      return {};
    case Value::Kind::kBool:
      out += v.boolean ? "true" : "false";
      return {};
    case Value::Kind::kNumber:
      if (v.out_of_range) return Fail("number " + v.text + " is beyond the range of a double");
      if (std::isnan(v.number)) return Fail("unsupported value: NaN");
      if (std::isinf(v.number))
        return Fail(v.number > 0 ? "unsupported value: +Inf" : "unsupported value: -Inf");
      {
        // A number that was read is written as it was when its shortest form
        // would not have its value (12345678901234567891, 1e-400), so that a
        // rewrite never changes another tool's numbers; otherwise, and for a
        // number made by Number(), in the shortest form. A text that no longer
        // reads as the double (the number was changed) is not used.
        size_t start = out.size();
        AppendNumber(out, v.number);
        if (!v.text.empty() &&
            DecimalOf(v.text) != DecimalOf(std::string_view(out).substr(start)) &&
            std::strtod(v.text.c_str(), nullptr) == v.number) {
          out.resize(start);
          out += v.text;
        }
        return {};
      }
    case Value::Kind::kInteger: {
      char buf[24];
      std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v.integer);
      out.append(buf, r.ptr);
      return {};
    }
    case Value::Kind::kString:
      AppendString(out, v.text);
      return {};
    case Value::Kind::kArray:
      out += '[';
      for (size_t k = 0; k < v.items.size(); ++k) {
        if (k > 0) out += ',';
        if (Result<> r = Encode(out, v.items[k]); !r) return r;
      }
      out += ']';
      return {};
    case Value::Kind::kRaw:
      return EncodeText(out, v.text);
    case Value::Kind::kObject:
      break;
  }
  std::vector<Entry> entries;
  entries.reserve(v.members.size());
  for (const Member& m : v.members) entries.push_back({WellFormed(m.name), &m.value, {}});
  return EncodeMembers(out, entries);
}

}  // namespace

Result<std::string> Encode(const Value& v) {
  std::string out;
  if (Result<> r = Encode(out, v); !r) return std::unexpected(r.error());
  return out;
}

}  // namespace velt::json
