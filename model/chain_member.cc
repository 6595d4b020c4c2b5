// Reading the "classifier" member. Pure; thread-safe.
#include "model/chain_member.h"

#include "model/description_members.h"

namespace velt::model {
namespace {

using json::Value;

// The qualifier is needed: inside the unnamed namespace the plain name finds this one-argument
// function first, which hides the two-argument one.
std::string Where(std::string_view key) { return model::Where("classifier", key); }

}  // namespace

Result<std::optional<ChainMember>> ReadChainMember(const json::Value& doc) {
  // Decode in model_description.cc refuses other kinds before this runs but lets a null document
  // through, which then counts as one without a classifier.
  if (doc.kind != Value::Kind::kObject) return std::optional<ChainMember>();
  const Value* v = Member(doc, "classifier");
  if (!v) return std::optional<ChainMember>();
  // A null "classifier" counts as present and is refused, unlike a null "name", which Decode
  // skips.
  if (v->kind != Value::Kind::kObject) return WrongKind("\"classifier\"", *v, "an object");
  ChainMember c;
  const Value* model = Member(*v, "model");
  if (!model) return Fail(Where("model") + " is missing");
  Result<std::string> path = Text(*model, Where("model"));
  if (!path) return std::unexpected(path.error());
  if (path->empty()) return Fail(Where("model") + " is empty");
  c.model = std::move(*path);
  if (const Value* t = Member(*v, "crop_threshold")) {
    if (t->kind != Value::Kind::kNumber) return WrongKind(Where("crop_threshold"), *t, "a number");
    // Number() takes a closed range and 0 must be refused here, so the test is written out: 0
    // fails, 1 passes.
    if (!(t->number > 0 && t->number <= 1)) {
      return Fail(Where("crop_threshold") + " is " + t->text + ", not a number above 0 up to 1");
    }
    c.crop_threshold = static_cast<float>(t->number);
  }
  if (const Value* m = Member(*v, "margin")) {
    Result<double> margin = Number(*m, Where("margin"), 0, 1, "a number from 0 to 1");
    if (!margin) return std::unexpected(margin.error());
    c.margin = *margin;
  }
  if (const Value* s = Member(*v, "square")) {
    if (s->kind != Value::Kind::kBool) return WrongKind(Where("square"), *s, "true or false");
    c.square = s->boolean;
  }
  return std::optional<ChainMember>(std::move(c));
}

}  // namespace velt::model
