// The annotation file reader, strict and lenient. No shared state; lenient
// warnings go to the stream the caller passes, one whole line per write.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "base/os.h"
#include "datafile/data_file.h"

namespace velt::datafile {
namespace {

using json::Value;
using Kind = json::Value::Kind;

// The kind word of a value, for messages about a value of the wrong type.
std::string JsonKind(const Value& v) {
  switch (v.kind) {
    case Kind::kNull: return "null";
    case Kind::kBool: return "boolean";
    case Kind::kNumber:
    case Kind::kInteger: return "number";
    case Kind::kString: return "string";
    case Kind::kArray: return "array";
    case Kind::kObject: return "object";
  }
  return "null";
}

bool IsNumber(const Value& v) { return v.kind == Kind::kNumber || v.kind == Kind::kInteger; }

double NumberOf(const Value& v) {
  return v.kind == Kind::kInteger ? static_cast<double>(v.integer) : v.number;
}

// --- The ways an element of the parsed tree is read. An element is "raw"
// until one of them takes it: only then do its numbers have to fit a double,
// as they would for a reader that converts them. A strict read takes an
// element whole (json::CheckNumbers over all of it) before it looks at the
// element's type. Each element is read once, and reading one as an object
// moves its members out of the tree.

// An element as the list of its raw elements; null gives an empty list.
Result<std::span<Value>> ReadArray(Value& raw) {
  if (raw.kind == Kind::kArray) return std::span<Value>(raw.items);
  if (raw.IsNull()) return std::span<Value>();
  return Fail("cannot read " + JsonKind(raw) + " as an array");
}

// A value as generic data: every number a double with its text as read
// (so that writing it back keeps its value), every object a map in which
// the later of two members with one name has won. Taken from v, not
// copied, so that a large value is never held twice.
Value Generic(Value&& v) {
  switch (v.kind) {
    case Kind::kArray:
      for (Value& item : v.items) item = Generic(std::move(item));
      return std::move(v);
    case Kind::kObject: {
      ExtraMap members;
      for (json::Member& m : v.members) members[m.name] = Generic(std::move(m.value));
      std::vector<json::Member> list;
      list.reserve(members.size());
      for (auto& [name, value] : members) list.push_back(json::Member{name, std::move(value)});
      return Value::Object(std::move(list));
    }
    default: return std::move(v);
  }
}

// An element as a map of members; null gives no map.
Result<std::optional<ExtraMap>> ReadObject(Value& raw) {
  if (raw.IsNull()) return std::optional<ExtraMap>();
  if (raw.kind != Kind::kObject) return Fail("cannot read " + JsonKind(raw) + " as an object");
  if (Result<> r = json::CheckNumbers(raw); !r) return std::unexpected(r.error());
  ExtraMap members;
  for (json::Member& m : raw.members) members[m.name] = Generic(std::move(m.value));
  return std::optional<ExtraMap>(std::move(members));
}

// An element as a double; null gives 0.
Result<double> ReadDouble(const Value& raw) {
  if (raw.IsNull()) return 0.0;
  if (!IsNumber(raw)) return Fail("cannot read " + JsonKind(raw) + " as a number");
  if (Result<> r = json::CheckNumbers(raw); !r) return std::unexpected(r.error());
  return NumberOf(raw);
}

// --- The steps of a read.

// The metadata from element 0, or nothing when that element is not an object
// the reader can take. The same in both modes, and it never fails.
std::optional<DataMeta> ParseMeta(Value& raw) {
  Result<std::optional<ExtraMap>> object = ReadObject(raw);
  if (!object || !*object) return std::nullopt;
  ExtraMap& members = **object;
  DataMeta meta;
  // A member of another type than its field's stays among the extra members.
  auto take = [&members](const char* name, Kind kind) -> const Value* {
    auto it = members.find(name);
    if (it == members.end() || it->second.kind != kind) return nullptr;
    return &it->second;
  };
  if (const Value* v = take("Operator", Kind::kString)) {
    meta.operator_name = v->text;
    members.erase("Operator");
  }
  if (const Value* v = take("Reviewer", Kind::kString)) {
    meta.reviewer = v->text;
    members.erase("Reviewer");
  }
  if (const Value* v = take("Duration", Kind::kNumber)) {
    meta.duration = v->number;
    members.erase("Duration");
  }
  meta.extra = std::move(members);
  return meta;
}

Result<double> ParseFloat(const Value& raw, bool strict) {
  if (!strict) return ReadDouble(raw);
  if (Result<> r = json::CheckNumbers(raw); !r) return std::unexpected(r.error());
  if (!IsNumber(raw)) return Fail("expected number, got " + JsonKind(raw));
  return NumberOf(raw);
}

Result<> ParseSegmentTimes(Segment& s, std::span<Value> elements, bool strict) {
  struct Time {
    const char* name;
    double Segment::*field;
  };
  static constexpr Time kTimes[] = {
      {"start time", &Segment::start_time},
      {"end time", &Segment::end_time},
      {"freq low", &Segment::freq_low},
      {"freq high", &Segment::freq_high},
  };
  for (size_t i = 0; i < std::size(kTimes); ++i) {
    Result<double> d = ParseFloat(elements[i], strict);
    if (d) {
      s.*kTimes[i].field = *d;
    } else if (strict) {
      return Wrap(kTimes[i].name, d.error());
    }
  }
  return {};
}

Result<std::span<Value>> UnmarshalLabelArray(Value& raw, bool strict) {
  if (strict) {
    if (Result<> r = json::CheckNumbers(raw); !r) return std::unexpected(r.error());
    if (raw.kind != Kind::kArray) return Fail("expected array, got " + JsonKind(raw));
  }
  return ReadArray(raw);
}

Result<> AssignString(const Value& v, std::string& field) {
  if (v.kind != Kind::kString) return Fail("expected string, got " + JsonKind(v));
  field = v.text;
  return {};
}

// A number truncated toward zero; beyond the range of int64_t it saturates.
int64_t Truncated(double d) {
  double t = std::trunc(d);
  if (t >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (t < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(t);
}

Result<> AssignLabelField(Label& l, std::string_view name, const Value& v) {
  if (name == "species") return AssignString(v, l.species);
  if (name == "filter") return AssignString(v, l.filter);
  if (name == "calltype") return AssignString(v, l.call_type);
  if (name == "comment") return AssignString(v, l.comment);
  if (name == "certainty") {
    if (!IsNumber(v)) return Fail("expected number, got " + JsonKind(v));
    l.certainty = v.kind == Kind::kInteger ? v.integer : Truncated(v.number);
    return {};
  }
  if (name == "bookmark") {
    if (v.kind != Kind::kBool) return Fail("expected boolean, got " + JsonKind(v));
    l.bookmark = v.boolean;
    return {};
  }
  return Fail("no field for member " + Quote(name));
}

// The label of one element; nothing when lenient mode drops it.
Result<std::optional<Label>> ParseLabel(Value& raw, bool strict) {
  Result<std::optional<ExtraMap>> object = ReadObject(raw);
  if (!object) {
    if (strict) return Wrap("label is not an object", object.error());
    return std::optional<Label>();
  }
  ExtraMap members = object->value_or(ExtraMap());
  Label l;
  for (const char* name : {"species", "certainty", "filter", "calltype", "comment", "bookmark"}) {
    auto it = members.find(name);
    if (it == members.end()) continue;
    if (Result<> r = AssignLabelField(l, name, it->second); r) {
      members.erase(it);
    } else if (strict) {
      return Wrap("field " + Quote(name), r.error());
    }
    // Lenient: the field stays at zero and the member is kept, so that a
    // write puts it back as it was.
  }
  l.extra = std::move(members);
  return std::optional<Label>(std::move(l));
}

Result<> ParseSegmentLabels(Segment& s, Value& raw, bool strict) {
  Result<std::span<Value>> labels = UnmarshalLabelArray(raw, strict);
  if (!labels) {
    if (strict) return Wrap("labels", labels.error());
    return {};
  }
  for (size_t k = 0; k < labels->size(); ++k) {
    Result<std::optional<Label>> l = ParseLabel((*labels)[k], strict);
    if (!l) {
      if (strict) return Wrap("label " + std::to_string(k), l.error());
      continue;
    }
    if (*l) s.labels.push_back(std::move(**l));
  }
  return {};
}

Result<Segment> ParseSegment(Value& raw, bool strict) {
  Result<std::span<Value>> elements = ReadArray(raw);
  if (!elements) return std::unexpected(elements.error());
  if (elements->size() < 5) return Fail("segment too short");
  if (elements->size() > 5 && strict) {
    return Fail("segment has " + std::to_string(elements->size()) + " elements, want exactly 5");
  }
  Segment s;
  if (Result<> r = ParseSegmentTimes(s, *elements, strict); !r) return std::unexpected(r.error());
  if (Result<> r = ParseSegmentLabels(s, (*elements)[4], strict); !r) {
    return std::unexpected(r.error());
  }
  std::stable_sort(s.labels.begin(), s.labels.end(),
                   [](const Label& a, const Label& b) { return a.species < b.species; });
  return s;
}

}  // namespace

Result<DataFile> ParseDataBytes(std::string_view bytes, const std::filesystem::path& path,
                                bool strict, std::ostream& warnings) {
  Result<Value> tree = json::Parse(bytes);
  if (!tree) return Wrap("parse JSON", tree.error());
  Result<std::span<Value>> elements = ReadArray(*tree);
  if (!elements) return Wrap("parse JSON", elements.error());
  if (elements->empty()) return Fail("empty .data file");

  DataFile f;
  f.file_path = path;
  std::optional<DataMeta> meta = ParseMeta((*elements)[0]);
  f.meta_unreadable = !meta;
  if (meta) f.meta = std::move(*meta);

  for (size_t i = 1; i < elements->size(); ++i) {
    Result<Segment> s = ParseSegment((*elements)[i], strict);
    (*elements)[i] = Value();  // read: its memory goes back while the segments grow
    if (s) {
      f.segments.push_back(std::move(*s));
      continue;
    }
    std::string where = "invalid segment " + std::to_string(i) + " in " + os::PathText(path);
    if (strict) return Wrap(where, s.error());
    // One write per line, so that lines from concurrent readers stay whole.
    warnings << ("warning: skipping " + where + ": " + s.error().message + "\n") << std::flush;
  }
  std::stable_sort(f.segments.begin(), f.segments.end(),
                   [](const Segment& a, const Segment& b) { return a.start_time < b.start_time; });
  return f;
}

Result<DataFile> ParseDataFile(const std::filesystem::path& path, bool strict,
                               std::ostream& warnings) {
  Result<std::string> bytes = os::ReadFile(path, kMaxDataFileBytes);
  if (!bytes) return std::unexpected(bytes.error());
  return ParseDataBytes(*bytes, path, strict, warnings);
}

Result<DataFile> ParseDataFile(const std::filesystem::path& path, bool strict) {
  return ParseDataFile(path, strict, std::cerr);
}

Result<DataFile> ParseDataFileStrict(const std::filesystem::path& path) {
  return ParseDataFile(path, /*strict=*/true);
}

}  // namespace velt::datafile
