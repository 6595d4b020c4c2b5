// The one JSON reader and writer of velt (model descriptions, annotation
// files). Pure functions; safe to call from any thread.
//
// Reading: the whole text must be one valid JSON value with only white space
// around it. Bytes that are not valid UTF-8, and escaped lone surrogates,
// become U+FFFD. Objects keep their members in document order, duplicates
// included, so each caller decides how "the later occurrence wins" applies.
// Writing: compact; object members in ascending byte order of their names at
// every depth; "<", ">", "&", U+2028 and U+2029 escaped; numbers in the
// shortest form that reads back to the same double.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velt::json {

struct Member;

struct Value {
  enum class Kind { kNull, kBool, kNumber, kInteger, kString, kArray, kObject };

  Kind kind = Kind::kNull;
  bool boolean = false;         // kBool
  double number = 0;            // kNumber
  int64_t integer = 0;          // kInteger: made by callers, written as an integer
  std::string text;             // kString: the string; kNumber: the number as written
  std::vector<Value> items;     // kArray
  std::vector<Member> members;  // kObject, in document order, duplicates kept
  bool outOfRange = false;      // kNumber: beyond the range of a double

  static Value Null() { return Value{}; }
  static Value Bool(bool b);
  static Value Number(double d);
  static Value Integer(int64_t i);
  static Value String(std::string s);
  static Value Array(std::vector<Value> items = {});
  static Value Object(std::vector<Member> members = {});

  bool IsNull() const { return kind == Kind::kNull; }
  // The last member named exactly name, or null when there is none.
  const Value* Find(std::string_view name) const;
};

struct Member {
  std::string name;
  Value value;
};

// Parses one complete JSON text. A number beyond the range of a double is
// not a syntax error: it parses with outOfRange set (see CheckNumbers).
Result<Value> Parse(std::string_view text);

// Fails when v holds, at any depth, a number beyond the range of a double,
// as a reader that converts every number must.
Result<> CheckNumbers(const Value& v);

// Encodes v compactly. Of members with the same name only the last is
// written. NaN and infinities are an error; nothing is returned then.
Result<std::string> Encode(const Value& v);

// Whether a and b are equal under simple Unicode case folding, the rule by
// which member names match the keys of a record ("rep", "REP", "Rep").
bool FoldEqual(std::string_view a, std::string_view b);

}  // namespace velt::json
