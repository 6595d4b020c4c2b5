// The annotation file reader, strict and lenient. No shared state; lenient
// warnings go to the stream the caller passes, one whole line per write.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "base/json_walk.h"
#include "base/os.h"
#include "datafile/data_file.h"

namespace velt::datafile {
namespace {

using json::Value;
using Kind = json::Value::Kind;

// The file is checked whole (json::Validate) and then walked in place: each
// element is a view into the file's bytes, and nothing is built but what the
// DataFile keeps. Another tool's arrays and objects are kept as their text
// (json::Value::Raw), so that a large one costs about its size, not the tens
// of times more of a tree.

// The kind word of a value, for messages about a value of the wrong type.
std::string JsonKind(std::string_view v) { return std::string(json::KindName(v)); }
std::string JsonKind(const Value& v) { return std::string(json::KindName(v)); }

bool IsNumber(std::string_view v) { return json::KindOf(v) == Kind::kNumber; }
bool IsNumber(const Value& v) { return v.kind == Kind::kNumber || v.kind == Kind::kInteger; }

// --- The ways an element is read. An element is "raw" until one of them
// takes it: only then do its numbers have to fit a double, as they would for
// a reader that converts them. A strict read takes an element whole
// (json::CheckNumbers over all of it) before it looks at the element's type.

// An element as an array; null gives an empty one.
Result<std::string_view> ReadArray(std::string_view raw) {
  if (json::KindOf(raw) == Kind::kArray) return raw;
  if (json::KindOf(raw) == Kind::kNull) return std::string_view("[]");
  return Fail("cannot read " + JsonKind(raw) + " as an array");
}

// An element as a map of members, in which the later of two members with one
// name has won; null gives no map. Arrays and objects among the members are
// kept as their text.
Result<std::optional<ExtraMap>> ReadObject(std::string_view raw) {
  if (json::KindOf(raw) == Kind::kNull) return std::optional<ExtraMap>();
  if (json::KindOf(raw) != Kind::kObject)
    return Fail("cannot read " + JsonKind(raw) + " as an object");
  if (Result<> r = json::CheckNumbers(raw); !r) return std::unexpected(r.error());
  ExtraMap members;
  json::MemberWalk walk(raw);
  for (std::string_view name, value; walk.Next(name, value);) {
    members[json::StringOf(name)] = json::Shallow(value);
  }
  return std::optional<ExtraMap>(std::move(members));
}

// An element as a double; null gives 0.
Result<double> ReadDouble(std::string_view raw) {
  if (json::KindOf(raw) == Kind::kNull) return 0.0;
  if (!IsNumber(raw)) return Fail("cannot read " + JsonKind(raw) + " as a number");
  if (Result<> r = json::CheckNumbers(raw); !r) return std::unexpected(r.error());
  return json::Shallow(raw).number;
}

// --- The steps of a read.

// The metadata from element 0, or nothing when that element is not an object
// the reader can take. The same in both modes, and it never fails.
std::optional<DataMeta> ParseMeta(std::string_view raw) {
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

Result<double> ParseFloat(std::string_view raw, bool strict) {
  if (!strict) return ReadDouble(raw);
  if (Result<> r = json::CheckNumbers(raw); !r) return std::unexpected(r.error());
  if (!IsNumber(raw)) return Fail("expected number, got " + JsonKind(raw));
  return json::Shallow(raw).number;
}

Result<> ParseSegmentTimes(Segment& s, std::span<const std::string_view> elements, bool strict) {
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

Result<std::string_view> UnmarshalLabelArray(std::string_view raw, bool strict) {
  if (strict) {
    if (Result<> r = json::CheckNumbers(raw); !r) return std::unexpected(r.error());
    if (json::KindOf(raw) != Kind::kArray) return Fail("expected array, got " + JsonKind(raw));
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
Result<std::optional<Label>> ParseLabel(std::string_view raw, bool strict) {
  Result<std::optional<ExtraMap>> object = ReadObject(raw);
  if (!object) {
    if (strict) return Wrap("label is not an object", object.error());
    return std::optional<Label>();
  }
  ExtraMap members = std::move(*object).value_or(ExtraMap());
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

Result<> ParseSegmentLabels(Segment& s, std::string_view raw, bool strict) {
  Result<std::string_view> labels = UnmarshalLabelArray(raw, strict);
  if (!labels) {
    if (strict) return Wrap("labels", labels.error());
    return {};
  }
  json::ElementWalk walk(*labels);
  std::string_view label;
  for (size_t k = 0; walk.Next(label); ++k) {
    Result<std::optional<Label>> l = ParseLabel(label, strict);
    if (!l) {
      if (strict) return Wrap("label " + std::to_string(k), l.error());
      continue;
    }
    if (*l) s.labels.push_back(std::move(**l));
  }
  return {};
}

Result<Segment> ParseSegment(std::string_view raw, bool strict) {
  Result<std::string_view> array = ReadArray(raw);
  if (!array) return std::unexpected(array.error());
  std::array<std::string_view, 5> elements;
  size_t count = 0;
  json::ElementWalk walk(*array);
  for (std::string_view e; walk.Next(e); ++count) {
    if (count < elements.size()) elements[count] = e;
  }
  if (count < 5) return Fail("segment too short");
  if (count > 5 && strict) {
    return Fail("segment has " + std::to_string(count) + " elements, want exactly 5");
  }
  Segment s;
  if (Result<> r = ParseSegmentTimes(s, elements, strict); !r) return std::unexpected(r.error());
  if (Result<> r = ParseSegmentLabels(s, elements[4], strict); !r) {
    return std::unexpected(r.error());
  }
  std::stable_sort(s.labels.begin(), s.labels.end(),
                   [](const Label& a, const Label& b) { return a.species < b.species; });
  return s;
}

// Whether the file's segments, labels and members stay within
// kMaxDataFileParts, counted before anything is built.
Result<> CheckParts(std::string_view top) {
  const std::string limit = std::to_string(kMaxDataFileParts);
  auto members = [&](std::string_view object) -> Result<> {
    if (json::KindOf(object) != Kind::kObject) return {};
    size_t n = 0;
    json::MemberWalk walk(object);
    for (std::string_view name, value; walk.Next(name, value);) {
      if (++n > kMaxDataFileParts) return Fail("an object of more than " + limit + " members");
    }
    return {};
  };
  json::ElementWalk walk(top);
  std::string_view element;
  if (!walk.Next(element)) return {};
  if (Result<> r = members(element); !r) return r;
  size_t segments = 0;
  size_t labels = 0;
  for (; walk.Next(element);) {
    if (++segments > kMaxDataFileParts) return Fail("more than " + limit + " segments");
    if (json::KindOf(element) != Kind::kArray) continue;
    json::ElementWalk parts(element);
    std::string_view part;
    for (int k = 0; k <= 4 && parts.Next(part); ++k) {
      if (k < 4 || json::KindOf(part) != Kind::kArray) continue;
      json::ElementWalk label_walk(part);
      for (std::string_view label; label_walk.Next(label);) {
        if (++labels > kMaxDataFileParts) return Fail("more than " + limit + " labels");
        if (Result<> r = members(label); !r) return r;
      }
    }
  }
  return {};
}

}  // namespace

Result<DataFile> ParseDataBytes(std::string_view bytes, const std::filesystem::path& path,
                                bool strict, std::ostream& warnings) {
  if (Result<> r = json::Validate(bytes); !r) return Wrap("parse JSON", r.error());
  size_t first = bytes.find_first_not_of(" \t\n\r");
  size_t last = bytes.find_last_not_of(" \t\n\r");
  Result<std::string_view> top = ReadArray(bytes.substr(first, last + 1 - first));
  if (!top) return Wrap("parse JSON", top.error());
  if (Result<> r = CheckParts(*top); !r) return Wrap(os::PathText(path), r.error());
  json::ElementWalk walk(*top);
  std::string_view element;
  if (!walk.Next(element)) return Fail("empty .data file");

  DataFile f;
  f.file_path = path;
  std::optional<DataMeta> meta = ParseMeta(element);
  f.meta_unreadable = !meta;
  if (meta) f.meta = std::move(*meta);

  for (size_t i = 1; walk.Next(element); ++i) {
    Result<Segment> s = ParseSegment(element, strict);
    if (s) {
      f.segments.push_back(std::move(*s));
      continue;
    }
    std::string where = "invalid segment " + std::to_string(i) + " in " + os::PathText(path);
    if (strict) return Wrap(where, s.error());
    // One write per line, so that lines from concurrent readers stay whole.
    warnings << ("warning: skipping " + PrintableName(where + ": " + s.error().message) + "\n")
             << std::flush;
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
