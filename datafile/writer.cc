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
  for (auto& [name, value] : members) list.push_back(json::Member{name, std::move(value)});
  return json::Value::Object(std::move(list));
}

json::Value MetaValue(const DataMeta& m) {
  std::map<std::string, json::Value> members;
  if (!m.Operator.empty()) members["Operator"] = json::Value::String(m.Operator);
  if (!m.Reviewer.empty()) members["Reviewer"] = json::Value::String(m.Reviewer);
  if (m.Duration > 0) members["Duration"] = json::Value::Number(m.Duration);
  for (const auto& [name, value] : m.Extra) members[name] = value;
  return ObjectOf(std::move(members));
}

json::Value LabelValue(const Label& l) {
  std::map<std::string, json::Value> members;
  members["species"] = json::Value::String(l.Species);
  members["certainty"] = json::Value::Integer(l.Certainty);
  if (!l.Filter.empty()) members["filter"] = json::Value::String(l.Filter);
  if (!l.CallType.empty()) members["calltype"] = json::Value::String(l.CallType);
  if (!l.Comment.empty()) members["comment"] = json::Value::String(l.Comment);
  if (l.Bookmark) members["bookmark"] = json::Value::Bool(true);
  for (const auto& [name, value] : l.Extra) members[name] = value;
  return ObjectOf(std::move(members));
}

json::Value SegmentValue(const Segment& s) {
  std::vector<json::Value> labels;
  labels.reserve(s.Labels.size());
  for (const Label& l : s.Labels) labels.push_back(LabelValue(l));
  return json::Value::Array({json::Value::Number(s.StartTime), json::Value::Number(s.EndTime),
                             json::Value::Number(s.FreqLow), json::Value::Number(s.FreqHigh),
                             json::Value::Array(std::move(labels))});
}

}  // namespace

Result<std::string> DataFile::Encode() const {
  std::vector<json::Value> top;
  top.reserve(1 + Segments.size());
  top.push_back(MetaValue(Meta));
  for (const Segment& s : Segments) top.push_back(SegmentValue(s));
  return json::Encode(json::Value::Array(std::move(top)));
}

Result<> DataFile::Write(const std::filesystem::path& path) const {
  Result<std::string> bytes = Encode();
  if (!bytes) return std::unexpected(bytes.error());
  return ReplaceFileDurably(path, *bytes);
}

}  // namespace velt::datafile
