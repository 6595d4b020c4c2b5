// Encoding a DataFile as the bytes of an annotation file, and writing it.
// Pure functions apart from the write itself; no shared state.
#include <utility>

#include "base/durable_file.h"
#include "datafile/data_file.h"

namespace velt::datafile {
namespace {

// An object from named members; the JSON writer puts them in byte order.
json::Value ObjectOf(std::map<std::string, json::Value> members) {
  std::vector<json::Member> list;
  list.reserve(members.size());
  // The keys of a map are const, so names are copied while the values can be moved out.
  for (auto& [name, value] : members) list.push_back(json::Member{name, std::move(value)});
  return json::Value::Object(std::move(list));
}

json::Value MetaValue(const DataMeta& m) {
  std::map<std::string, json::Value> members;
  if (!m.operator_name.empty()) members["Operator"] = json::Value::String(m.operator_name);
  if (!m.reviewer.empty()) members["Reviewer"] = json::Value::String(m.reviewer);
  // False for zero, negative numbers and NaN, which are left out. Infinity passes and makes Encode
  // fail.
  if (m.duration > 0) members["Duration"] = json::Value::Number(m.duration);
  // Comes last so that an extra member replaces a field of the same name.
  for (const auto& [name, value] : m.extra) members[name] = value;
  return ObjectOf(std::move(members));
}

json::Value LabelValue(const Label& l) {
  std::map<std::string, json::Value> members;
  // Species and certainty are written even when empty or 0; the members below only when set.
  members["species"] = json::Value::String(l.species);
  members["certainty"] = json::Value::Integer(l.certainty);
  if (!l.filter.empty()) members["filter"] = json::Value::String(l.filter);
  if (!l.call_type.empty()) members["calltype"] = json::Value::String(l.call_type);
  if (!l.comment.empty()) members["comment"] = json::Value::String(l.comment);
  if (l.bookmark) members["bookmark"] = json::Value::Bool(true);
  // Must follow the fields: a certainty of "high" kept by a lenient read replaces the 0 set above.
  for (const auto& [name, value] : l.extra) members[name] = value;
  return ObjectOf(std::move(members));
}

// The order is the one the reader expects. No labels gives [], not null, which a strict read
// refuses.
json::Value SegmentValue(const Segment& s) {
  std::vector<json::Value> labels;
  labels.reserve(s.labels.size());
  for (const Label& l : s.labels) labels.push_back(LabelValue(l));
  return json::Value::Array({json::Value::Number(s.start_time), json::Value::Number(s.end_time),
                             json::Value::Number(s.freq_low), json::Value::Number(s.freq_high),
                             json::Value::Array(std::move(labels))});
}

}  // namespace

Result<std::string> DataFile::Encode() const {
  std::vector<json::Value> top;
  top.reserve(1 + segments.size());
  // Written even when empty, as {}, because the reader takes element 0 as metadata.
  top.push_back(MetaValue(meta));
  for (const Segment& s : segments) top.push_back(SegmentValue(s));
  return json::Encode(json::Value::Array(std::move(top)));
}

Result<> DataFile::Write(const std::filesystem::path& path) const {
  // Encoding comes first, so a value JSON cannot hold leaves the old file untouched.
  Result<std::string> bytes = Encode();
  if (!bytes) return std::unexpected(bytes.error());
  return base::ReplaceFileDurably(path, *bytes);
}

}  // namespace velt::datafile
