// libFuzzer target for the JSON reader and writer. Whatever parses must be
// encodable unless it holds a number beyond the range of a double, and the
// encoding must parse again to a value that encodes to the same bytes; a
// number is written as read or as the same double. Validate must agree with
// Parse, error for error, and a text kept unparsed (Value::Raw) must check
// and encode as its tree does. Any broken promise aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json.h"

namespace {

using velt::Result;
using velt::json::Value;

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Result<Value> v = velt::json::Parse(text);
  Result<> valid = velt::json::Validate(text);
  require(valid.has_value() == v.has_value());
  if (!v) {
    require(valid.error().message == v.error().message);
    return 0;
  }

  // Encoding fails only for a number beyond the range of a double; one in a
  // member that a later duplicate replaces is never written, though.
  bool inRange = CheckNumbers(*v).has_value();
  Result<std::string> once = Encode(*v);
  require(once.has_value() || !inRange);

  size_t start = text.find_first_not_of(" \t\n\r");
  Value raw = Value::Raw(std::string(text.substr(start)));
  require(CheckNumbers(raw).has_value() == inRange);
  Result<std::string> from_text = Encode(raw);
  require(from_text.has_value() == once.has_value());
  require(!once || *from_text == *once);
  require(once || from_text.error().message == once.error().message);
  if (!once) return 0;

  Result<Value> again = velt::json::Parse(*once);
  require(again.has_value());
  // A number alone is written as read, or in a form of the same double.
  if (v->kind == Value::Kind::kNumber) {
    require(*once == v->text || (again->kind == Value::Kind::kNumber &&
                                 std::strtod(once->c_str(), nullptr) == v->number));
  }
  require(CheckNumbers(*again).has_value());
  Result<std::string> twice = Encode(*again);
  require(twice.has_value() && *twice == *once);

  // Case-insensitive name matching is reflexive and symmetric.
  const auto& members = v->members;
  for (size_t i = 0; i < members.size() && i < 8; ++i) {
    require(velt::json::FoldEqual(members[i].name, members[i].name));
    for (size_t j = i + 1; j < members.size() && j < 8; ++j) {
      require(velt::json::FoldEqual(members[i].name, members[j].name) ==
              velt::json::FoldEqual(members[j].name, members[i].name));
    }
  }
  return 0;
}
