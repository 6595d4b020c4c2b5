// Walks over a validated JSON text, and CheckNumbers over one. No state
// beyond the cursors; safe from any thread.
#include "base/json_walk.h"

#include <cmath>
#include <cstdlib>

namespace velt::json {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t SkipSpace(std::string_view s, size_t pos) {
  while (pos < s.size() && IsSpace(s[pos])) ++pos;
  return pos;
}

// The position just past the string literal that starts at pos.
size_t SkipString(std::string_view s, size_t pos) {
  ++pos;  // '"'
  while (s[pos] != '"') pos += s[pos] == '\\' ? 2 : 1;
  return pos + 1;
}

// The position just past the value that starts at pos.
size_t SkipValue(std::string_view s, size_t pos) {
  char c = s[pos];
  if (c == '"') return SkipString(s, pos);
  if (c != '[' && c != '{') {
    while (pos < s.size() && s[pos] != ',' && s[pos] != ']' && s[pos] != '}' && !IsSpace(s[pos])) {
      ++pos;
    }
    return pos;
  }
  size_t depth = 0;
  do {
    c = s[pos];
    if (c == '"') {
      pos = SkipString(s, pos);
      continue;
    }
    if (c == '[' || c == '{') ++depth;
    if (c == ']' || c == '}') --depth;
    ++pos;
  } while (depth > 0);
  return pos;
}

}  // namespace

Value::Kind KindOf(std::string_view value) {
  switch (value.front()) {
    case '"':
      return Value::Kind::kString;
    case '[':
      return Value::Kind::kArray;
    case '{':
      return Value::Kind::kObject;
    case 't':
    case 'f':
      return Value::Kind::kBool;
    case 'n':
      return Value::Kind::kNull;
    default:
      return Value::Kind::kNumber;
  }
}

std::string_view KindName(std::string_view value) {
  Value v;
  v.kind = KindOf(value);
  return KindName(v);
}

Value Shallow(std::string_view value) {
  Value::Kind kind = KindOf(value);
  if (kind == Value::Kind::kArray || kind == Value::Kind::kObject) {
    return Value::Raw(std::string(value));
  }
  return *Parse(value);  // a scalar that Validate accepted
}

std::string StringOf(std::string_view literal) { return Parse(literal)->text; }

ElementWalk::ElementWalk(std::string_view array) : s_(array), pos_(SkipSpace(array, 1)) {}

bool ElementWalk::Next(std::string_view& element) {
  if (s_[pos_] == ']') return false;
  size_t end = SkipValue(s_, pos_);
  element = s_.substr(pos_, end - pos_);
  pos_ = SkipSpace(s_, end);
  if (s_[pos_] == ',') pos_ = SkipSpace(s_, pos_ + 1);
  return true;
}

MemberWalk::MemberWalk(std::string_view object) : s_(object), pos_(SkipSpace(object, 1)) {}

bool MemberWalk::Next(std::string_view& name, std::string_view& value) {
  if (s_[pos_] == '}') return false;
  size_t name_end = SkipString(s_, pos_);
  name = s_.substr(pos_, name_end - pos_);
  size_t start = SkipSpace(s_, SkipSpace(s_, name_end) + 1);  // past ':'
  size_t end = SkipValue(s_, start);
  value = s_.substr(start, end - start);
  pos_ = SkipSpace(s_, end);
  if (s_[pos_] == ',') pos_ = SkipSpace(s_, pos_ + 1);
  return true;
}

Result<> CheckNumbers(std::string_view text) {
  // Every number of the text, in document order, wherever it is: outside
  // string literals a number is the only token that starts with '-' or a
  // digit.
  size_t pos = 0;
  while (pos < text.size()) {
    char c = text[pos];
    if (c == '"') {
      pos = SkipString(text, pos);
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      size_t end = SkipValue(text, pos);
      std::string number(text.substr(pos, end - pos));
      if (std::isinf(std::strtod(number.c_str(), nullptr))) {
        return Fail("number " + number + " is beyond the range of a double");
      }
      pos = end;
    } else {
      ++pos;
    }
  }
  return {};
}

}  // namespace velt::json
