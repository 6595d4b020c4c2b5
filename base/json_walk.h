// Walking a JSON text in place, without building it: the parts come out as
// views into the text, each one complete JSON value with no space around
// it. For texts too large to hold as trees (an annotation file that another
// tool filled), read once by json::Validate and then walked. Pure functions
// and plain cursors; safe from any thread.
//
// REQUIRES everywhere: the text, or the text it is part of, was accepted by
// json::Validate (or json::Parse). Nothing is checked again, so a text that
// was not may be read wrongly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/json.h"

namespace velt::json {

// The kind of the value text starts with: kNull, kBool, kNumber, kString,
// kArray or kObject.
Value::Kind KindOf(std::string_view value);

// KindName of the value text starts with.
std::string_view KindName(std::string_view value);

// The value of a part as Parse would read it, except that an array or an
// object comes out as Value::Raw of its text.
Value Shallow(std::string_view value);

// The string a JSON string literal (quotes included) stands for, as Parse
// reads it.
std::string StringOf(std::string_view literal);

// The elements of an array text, in order.
//   ElementWalk walk(array);
//   for (std::string_view e; walk.Next(e);) ...
class ElementWalk {
 public:
  explicit ElementWalk(std::string_view array);
  // The next element in element; false after the last.
  bool Next(std::string_view& element);

 private:
  std::string_view s_;
  size_t pos_;
};

// The members of an object text, in document order, duplicates included.
class MemberWalk {
 public:
  explicit MemberWalk(std::string_view object);
  // The next member: its name as a string literal (see StringOf) and its
  // value; false after the last.
  bool Next(std::string_view& name, std::string_view& value);

 private:
  std::string_view s_;
  size_t pos_;
};

}  // namespace velt::json
