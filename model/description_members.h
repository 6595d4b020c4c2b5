// Reading the members of a model description's objects: finding a member
// by its folded name and checking a value's kind and range, with messages
// that name where the value is ("\"input\".\"width\" is a string, not a
// number"). Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"

namespace velt::model {

// The value of the last member of obj whose name folds to key, or nullptr.
const json::Value* Member(const json::Value& obj, std::string_view key);

// "\"object\".\"key\"", or "\"object\"" when key is empty.
std::string Where(std::string_view object, std::string_view key);

// The error "WHERE is a KIND, not WANT" ("an array" for an array).
std::unexpected<Error> WrongKind(const std::string& where, const json::Value& v,
                                 std::string_view want);

// v's text; WrongKind unless v is a string.
Result<std::string> Text(const json::Value& v, const std::string& where);

// v's number when lo <= v <= hi; WrongKind unless v is a number, and
// "WHERE is TEXT, not RANGE" outside the range.
Result<double> Number(const json::Value& v, const std::string& where, double lo, double hi,
                      std::string_view range);

}  // namespace velt::model
