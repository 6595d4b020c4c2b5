// The one JSON reader and writer of velt (model descriptions, annotation
// files). Pure functions; safe to call from any thread.
//
// Reading: the whole text must be one valid JSON value with only white space
// (space, tab, line feed, carriage return) around it; objects and arrays may
// nest 1000 deep. Bytes that are not valid UTF-8, and escaped lone
// surrogates, become U+FFFD, one for each such byte or escape. Objects keep
// their members in document order, duplicates included, so each caller
// decides how "the later occurrence wins" applies; names are kept exactly.
// Writing: compact; object members in ascending byte order of their names at
// every depth; "<", ">", "&", U+2028 and U+2029 escaped; numbers in the
// shortest form that reads back to the same double, except that a number
// read by Parse whose shortest form has another value is written as read.
// Large texts that are mostly kept rather than looked at (another tool's
// members of an annotation file) need not be built as trees: Validate checks
// a text as Parse would, the walks of base/json_walk.h read its parts in
// place, and a part kept as a kRaw value is written as if it had been parsed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velt::json {

struct Member;

struct Value {
  enum class Kind { kNull, kBool, kNumber, kInteger, kString, kArray, kObject, kRaw };

  // The small fields first, so that they share one word: a parsed document
  // holds one Value per element.
  Kind kind = Kind::kNull;
  bool boolean = false;         // kBool
  bool out_of_range = false;    // kNumber: beyond the range of a double; number is
                                //   then an infinity of its sign (underflow is not
                                //   out of range: it reads as zero or a subnormal)
  double number = 0;            // kNumber
  int64_t integer = 0;          // kInteger: made by callers, written as an integer
  std::string text;             // kString: the string (UTF-8); kNumber: the number as
                                //   written, empty for one made by Number(); kRaw: the
                                //   value's JSON text
  std::vector<Value> items;     // kArray
  std::vector<Member> members;  // kObject, in document order, duplicates kept

  static Value Null();
  static Value Bool(bool b);
  static Value Number(double d);
  static Value Integer(int64_t i);
  static Value String(std::string s);
  // Null() is defined below Member, and the empty Array() and Object() are
  // overloads rather than default arguments: libc++ would otherwise need
  // Member complete inside Value.
  static Value Array();
  static Value Array(std::vector<Value> items);
  static Value Object();
  static Value Object(std::vector<Member> members);
  // A value kept as its JSON text, unparsed: a tenth of the memory of its
  // tree or less. Encode writes it as it would write Parse(text), and
  // CheckNumbers looks into it. REQUIRES: Validate accepts text, and the
  // text starts with the value (no space before it).
  static Value Raw(std::string text);

  bool IsNull() const { return kind == Kind::kNull; }
  // The value of the last member named exactly name (case included), or
  // nullptr when there is none or this is not an object.
  const Value* Find(std::string_view name) const;
};

struct Member {
  std::string name;
  Value value;
};

inline Value Value::Null() { return Value{}; }

// The kind of v as JSON names it, for messages: "null", "boolean",
// "number", "string", "array" or "object" (a kRaw value by its text).
std::string_view KindName(const Value& v);

// Parses one complete JSON text. A number beyond the range of a double is
// not a syntax error: it parses with out_of_range set (see CheckNumbers).
// Errors say what was found and where: "unexpected end of JSON input",
// "invalid character 'x' after top-level value at offset 7".
Result<Value> Parse(std::string_view text);

// Whether Parse would accept text, building nothing: the same errors as
// Parse, in memory that does not grow with the text.
Result<> Validate(std::string_view text);

// Fails when v holds, at any depth, a number beyond the range of a double,
// as a reader that converts every number must: "number 1e999 is beyond the
// range of a double" (the first such number in document order).
Result<> CheckNumbers(const Value& v);
// The same over a JSON text. REQUIRES: Validate accepts text.
Result<> CheckNumbers(std::string_view text);

// Encodes v compactly. Of members with the same name only the last is
// written. Strings and names are written as UTF-8, each byte that is not
// valid UTF-8 as U+FFFD. A number is written plainly when it is 0 or
// 1e-6 <= |x| < 1e21 (4000, 0.5, 0.000001), otherwise with an exponent
// (1e-7, 1e+21); negative zero as -0. A number that keeps its text (one
// read by Parse) is written as that text when the shortest form would
// change its value (12345678901234567891, 1e-400, 0.10000000000000000555),
// so that no number read is written back with another value; 0.10, 1.0 and
// 1E2 still come out as 0.1, 1 and 100. A text that no longer reads as the
// double (a caller changed number) is not used. NaN, infinities and out-of-range
// numbers are an error ("unsupported value: NaN"); nothing is returned then.
Result<std::string> Encode(const Value& v);

// Whether a and b are equal under simple Unicode case folding (statuses C
// and S of Unicode's CaseFolding.txt), the rule by which member names match
// the keys of a record ("rep", "REP", "Rep"; "s", "S" and U+017F alike). A
// byte that is not valid UTF-8 compares as U+FFFD.
bool FoldEqual(std::string_view a, std::string_view b);

}  // namespace velt::json
