// Reading the "classifier" member. Pure; thread-safe.
#include "model/chain_member.h"

namespace velt::model {
namespace {

using json::Value;

const Value* Member(const Value& obj, std::string_view key) {
  const Value* found = nullptr;
  for (const json::Member& m : obj.members) {
    if (json::FoldEqual(m.name, key)) found = &m.value;
  }
  return found;
}

std::string Where(std::string_view key) { return "\"classifier\".\"" + std::string(key) + "\""; }

std::unexpected<Error> WrongKind(const std::string& where, const Value& v, std::string_view want) {
  return Fail(where + " is " + (v.kind == Value::Kind::kArray ? "an " : "a ") +
              std::string(json::KindName(v)) + ", not " + std::string(want));
}

}  // namespace

Result<std::optional<ChainMember>> ReadChainMember(const json::Value& doc) {
  if (doc.kind != Value::Kind::kObject) return std::optional<ChainMember>();
  const Value* v = Member(doc, "classifier");
  if (!v) return std::optional<ChainMember>();
  if (v->kind != Value::Kind::kObject) return WrongKind("\"classifier\"", *v, "an object");
  ChainMember c;
  const Value* model = Member(*v, "model");
  if (!model) return Fail(Where("model") + " is missing");
  if (model->kind != Value::Kind::kString) return WrongKind(Where("model"), *model, "a string");
  if (model->text.empty()) return Fail(Where("model") + " is empty");
  c.model = model->text;
  if (const Value* t = Member(*v, "crop_threshold")) {
    if (t->kind != Value::Kind::kNumber) return WrongKind(Where("crop_threshold"), *t, "a number");
    if (!(t->number > 0 && t->number <= 1)) {
      return Fail(Where("crop_threshold") + " is " + t->text + ", not a number above 0 up to 1");
    }
    c.crop_threshold = static_cast<float>(t->number);
  }
  if (const Value* m = Member(*v, "margin")) {
    if (m->kind != Value::Kind::kNumber) return WrongKind(Where("margin"), *m, "a number");
    if (!(m->number >= 0 && m->number <= 1)) {
      return Fail(Where("margin") + " is " + m->text + ", not a number from 0 to 1");
    }
    c.margin = m->number;
  }
  if (const Value* s = Member(*v, "square")) {
    if (s->kind != Value::Kind::kBool) return WrongKind(Where("square"), *s, "true or false");
    c.square = s->boolean;
  }
  return std::optional<ChainMember>(std::move(c));
}

}  // namespace velt::model
