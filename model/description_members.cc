// Finding and checking a description's members. Pure; thread-safe.
#include "model/description_members.h"

namespace velt::model {

using json::Value;

// The pointer leads into obj, so it holds only while obj lives unchanged.
const Value* Member(const Value& obj, std::string_view key) {
  const Value* found = nullptr;
  for (const json::Member& m : obj.members) {
    // The loop runs on after a match so that the last repeated name wins, as it does in Decode.
    if (json::FoldEqual(m.name, key)) found = &m.value;
  }
  return found;
}

std::string Where(std::string_view object, std::string_view key) {
  std::string w = "\"" + std::string(object) + "\"";
  if (!key.empty()) w += ".\"" + std::string(key) + "\"";
  return w;
}

std::unexpected<Error> WrongKind(const std::string& where, const Value& v, std::string_view want) {
  return Fail(where + " is " + (v.kind == Value::Kind::kArray ? "an " : "a ") +
              std::string(json::KindName(v)) + ", not " + std::string(want));
}

Result<std::string> Text(const Value& v, const std::string& where) {
  if (v.kind != Value::Kind::kString) return WrongKind(where, v, "a string");
  // Returned by value, so the text outlives v.
  return v.text;
}

Result<double> Number(const Value& v, const std::string& where, double lo, double hi,
                      std::string_view range) {
  if (v.kind != Value::Kind::kNumber) return WrongKind(where, v, "a number");
  // Written as a negated "inside" test so that a NaN would be refused too; both bounds belong to
  // the range. The message quotes the number's own text, not a reformatted double.
  if (!(v.number >= lo && v.number <= hi)) {
    return Fail(where + " is " + v.text + ", not " + std::string(range));
  }
  return v.number;
}

}  // namespace velt::model
