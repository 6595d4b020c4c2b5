// Reading the model description into a ModelDescription. Pure; thread-safe.
#include "model/model_description.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <version>

#include <algorithm>
#include <filesystem>

#include "base/json.h"
#include "base/os.h"
#include "model/chain_member.h"

namespace velt::model {
namespace {

using json::Value;

std::unexpected<Error> WrongType(std::string_view where, const Value& v, std::string_view want) {
  return Fail(std::string(where) + " is " + (v.kind == Value::Kind::kArray ? "an " : "a ") +
              std::string(json::KindName(v)) + ", not " + std::string(want));
}

// A JSON number rounded from its decimal text straight to the nearest float
// (through a double it could round twice). A value beyond the float range
// fails; one below the smallest subnormal reads as zero.
Result<float> ToFloat(const Value& v) {
  float f = 0;
  bool parsed;
  bool out_of_range;
#if defined(__cpp_lib_to_chars)
  const char* last = v.text.data() + v.text.size();
  auto [ptr, ec] = std::from_chars(v.text.data(), last, f);
  parsed = ptr == last && ec != std::errc::invalid_argument;
  out_of_range = ec == std::errc::result_out_of_range;
#else
  // Standard libraries without from_chars for float: strtof rounds
  // correctly too, and the program never changes its "C" number locale.
  std::string text = v.text;
  char* end = nullptr;
  errno = 0;
  f = std::strtof(text.c_str(), &end);
  parsed = !text.empty() && end == text.c_str() + text.size();
  out_of_range = errno == ERANGE;
#endif
  if (!parsed) return Fail("\"threshold\" " + v.text + " is not a number");
  if (out_of_range) {
    if (std::fabs(v.number) > 1) {
      return Fail("\"threshold\" " + v.text + " does not fit a 32-bit float");
    }
    f = static_cast<float>(v.number);  // underflow: zero or the nearest subnormal
  }
  return f;
}

// Each decode step leaves its field as it was when the value is null,
// except that a null list becomes empty.
// where names the value in a message: "name", "rep" item 2.
Result<> DecodeText(const Value& v, std::string_view where, std::string& out) {
  if (v.kind == Value::Kind::kNull) return {};
  if (v.kind != Value::Kind::kString) return WrongType(where, v, "a string");
  out = v.text;
  return {};
}

Result<> DecodeList(const Value& v, std::string_view key, std::vector<std::string>& out) {
  if (v.kind == Value::Kind::kNull) {
    out.clear();
    return {};
  }
  std::string where = "\"" + std::string(key) + "\"";
  if (v.kind != Value::Kind::kArray) return WrongType(where, v, "a list of strings");
  std::vector<std::string> list(v.items.size());
  for (size_t i = 0; i < v.items.size(); ++i) {
    auto r = DecodeText(v.items[i], where + " item " + std::to_string(i), list[i]);
    if (!r) return r;
  }
  out = std::move(list);
  return {};
}

Result<> DecodeThreshold(const Value& v, float& out) {
  if (v.kind == Value::Kind::kNull) return {};
  if (v.kind != Value::Kind::kNumber) return WrongType("\"threshold\"", v, "a number");
  auto f = ToFloat(v);
  if (!f) return std::unexpected(f.error());
  out = *f;
  return {};
}

// Fills m from the document's members in document order, so that the last
// occurrence of a key wins. Every member is decoded; the first failure is
// the one returned.
Result<> Decode(const Value& doc, ModelDescription& m) {
  if (doc.kind == Value::Kind::kNull) return {};
  if (doc.kind != Value::Kind::kObject) return WrongType("the description", doc, "an object");
  Result<> first;
  for (const json::Member& member : doc.members) {
    Result<> r;
    if (json::FoldEqual(member.name, "name")) {
      r = DecodeText(member.value, "\"name\"", m.version);
    } else if (json::FoldEqual(member.name, "members")) {
      r = DecodeList(member.value, "members", m.members);
    } else if (json::FoldEqual(member.name, "rep")) {
      r = DecodeList(member.value, "rep", m.classes);
    } else if (json::FoldEqual(member.name, "threshold")) {
      r = DecodeThreshold(member.value, m.threshold);
    }
    if (!r && first) first = r;
  }
  return first;
}

}  // namespace

std::string DescriptionPath(std::string_view model_path) {
  constexpr std::string_view kExtension = ".onnx";
  if (model_path.ends_with(kExtension)) model_path.remove_suffix(kExtension.size());
  return std::string(model_path) + ".json";
}

namespace {

// ReadModelDescription without the leading "model description: " of its
// errors; with_chain says whether a "classifier" member is allowed.
Result<ModelDescription> ReadDescription(const std::string& path, bool with_chain);

// The chain of a detector's description at path, from its member.
Result<Chain> ReadChain(const std::string& path, const ChainMember& member,
                        const ModelDescription& detector) {
  const std::string where = "\"classifier\".\"model\" " + Quote(member.model);
  auto fail = [&](const std::string& what) { return Fail(where + ": " + what); };
  std::filesystem::path graph = os::PathFromText(member.model);
  if (!graph.is_absolute()) graph = os::PathFromText(path).parent_path() / graph;
  Chain chain;
  chain.model_path = os::PathText(graph);
  auto cls = ReadDescription(DescriptionPath(chain.model_path), false);
  if (!cls) return Wrap(where, cls.error());
  if (!cls->io) return fail("needs \"input\" and \"output\"");
  if (cls->io->output.IsDetector()) return fail("is a detector, not a classifier");
  const std::vector<std::string>& own = detector.score_map.classes;
  for (size_t i = 1; i < cls->classes.size(); ++i) {
    const std::string& c = cls->classes[i];
    if (c == "animal" || std::find(own.begin() + 1, own.end(), c) != own.end()) {
      return fail("its class " + Quote(c) +
                  " is a column of the detector's too (leave it out of the classifier's "
                  "\"columns\")");
    }
  }
  chain.crop_threshold = member.crop_threshold.value_or(detector.threshold);
  chain.margin = member.margin;
  chain.square = member.square;
  chain.species_columns = cls->classes.size() - 1;
  chain.classifier = std::make_shared<const ModelDescription>(std::move(*cls));
  return chain;
}

Result<ModelDescription> ReadDescription(const std::string& path, bool with_chain) {
  // A description is a few lines; a larger file is not one.
  constexpr uint64_t kMaxDescriptionBytes = uint64_t{1} << 20;
  auto text = os::ReadFile(os::PathFromText(path), kMaxDescriptionBytes);
  if (!text) return std::unexpected(text.error());
  auto doc = json::Parse(*text);
  if (!doc) return std::unexpected(doc.error());
  ModelDescription m;
  if (auto r = Decode(*doc, m); !r) return std::unexpected(r.error());
  auto io = ReadModelIo(*doc, m.classes);
  if (!io) return std::unexpected(io.error());
  auto member = ReadChainMember(*doc);
  if (!member) return std::unexpected(member.error());
  m.io = std::move(*io);
  if (*member && !(with_chain && m.io && m.io->output.IsDetector())) {
    return Fail("\"classifier\" is for detectors");
  }
  if (m.io) {
    if (m.io->output.IsDetector()) {
      if (!(m.threshold > 0)) return Fail("needs a threshold");
    } else if (m.classes.size() < 2 || !(m.threshold > 0)) {
      return Fail("needs rep and a threshold");
    }
    m.labels = std::move(m.classes);
    m.score_map = MapScores(*m.io, m.labels);
    m.classes = m.score_map.classes;
    if (*member) {
      auto chain = ReadChain(path, **member, m);
      if (!chain) return std::unexpected(chain.error());
      // The chain's classes: "empty", the species, then the detector's own.
      const std::vector<std::string>& species = chain->classifier->classes;
      m.classes.insert(m.classes.begin() + 1, species.begin() + 1, species.end());
      m.chain = std::move(*chain);
    }
    return m;
  }
  if (m.classes.size() < 2 || m.classes[0] != "empty" || !(m.threshold > 0)) {
    return Fail("needs rep (\"empty\" first) and a threshold");
  }
  return m;
}

}  // namespace

Result<ModelDescription> ReadModelDescription(const std::string& path) {
  auto m = ReadDescription(path, true);
  if (!m) return Wrap("model description", m.error());
  return m;
}

}  // namespace velt::model
