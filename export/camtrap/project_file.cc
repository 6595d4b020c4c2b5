// The project file.
#include "export/camtrap/project_file.h"

#include <optional>
#include <set>
#include <span>

#include "base/utf8.h"

namespace velt::exporter {
namespace {

using json::Member;
using json::Value;
using Kind = json::Value::Kind;

// The accepted spellings, matched exactly and with case by In. List prints them in this order in
// error messages, some of which the tests compare word for word.
constexpr std::string_view kRoles[] = {"contact", "principalInvestigator", "rightsHolder",
                                       "publisher", "contributor"};
constexpr std::string_view kSamplingDesigns[] = {"simpleRandom",    "systematicRandom",
                                                 "clusteredRandom", "experimental",
                                                 "targeted",        "opportunistic"};
constexpr std::string_view kCaptureMethods[] = {"activityDetection", "timeLapse"};
constexpr std::string_view kScopes[] = {"data", "media"};

// The separator goes in front of each value but the first, when out is still empty: {"data",
// "media"} gives "data, media".
std::string List(std::span<const std::string_view> values) {
  std::string out;
  for (std::string_view v : values) {
    out += out.empty() ? "" : ", ";
    out += v;
  }
  return out;
}

bool In(std::span<const std::string_view> values, std::string_view v) {
  for (std::string_view x : values) {
    if (x == v) return true;
  }
  return false;
}

// True when s is non-empty and holds only ASCII lowercase letters, digits, '-', '.' and '_', plus
// capitals or '/' where the flags allow them. "CC0-1.0" passes with upper_ok, "CC BY" fails on its
// space, and "Hedgerow 2026" fails on its capital without upper_ok. An empty s is false, so
// callers that accept an empty text must test for it first.
bool NamePattern(std::string_view s, bool upper_ok, bool slash_ok) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              c == '_' || (upper_ok && c >= 'A' && c <= 'Z') || (slash_ok && c == '/');
    if (!ok) return false;
  }
  return true;
}

// The members of an object, the last of each name only, in document order.
std::vector<const Member*> LastMembers(const Value& object) {
  std::vector<const Member*> out;
  for (const Member& m : object.members) {
    // Find settles on one member per name, so comparing addresses drops the other duplicates even
    // when their values are equal. The pointers lead into object, which must outlive the result.
    if (object.Find(m.name) == &m.value) out.push_back(&m);
  }
  return out;
}

// The checks behind ParseProjectFile. Each returns an empty Result when the value is fine and
// otherwise the first fault found, with the path the caller built. String, Enum, Object and Array
// test one value; Contributor, License and Project combine them for whole objects.
class Checker {
 public:
  explicit Checker(std::string_view name) : name_(name) {}

  // Returns std::unexpected rather than a Result, so the same call serves the Result<> methods
  // here and ParseProjectFile, whose Result holds a ProjectFile. A message reads like "p.json:
  // project.captureMethod[1]: repeats "timeLapse"".
  std::unexpected<Error> Fault(std::string_view path, std::string_view what) const {
    return Fail(name_ + ": " + std::string(path) + ": " + std::string(what));
  }

  Result<> String(const Value& v, std::string_view path, bool non_empty) const {
    if (v.kind != Kind::kString) return Fault(path, "must be a string");
    if (non_empty && v.text.empty()) return Fault(path, "is empty");
    return {};
  }

  Result<> Enum(const Value& v, std::string_view path,
                std::span<const std::string_view> values) const {
    if (v.kind != Kind::kString || !In(values, v.text)) {
      // A string is quoted back, as in "random" is not one of simpleRandom, ..., while any other
      // kind gives "must be one of ...", having no text to quote.
      std::string got = v.kind == Kind::kString ? Quote(v.text) + " is not" : "must be";
      return Fault(path, got + " one of " + List(values));
    }
    return {};
  }

  Result<> Object(const Value& v, std::string_view path) const {
    if (v.kind != Kind::kObject) return Fault(path, "must be an object");
    return {};
  }

  // With min_items 0 only the kind is tested, and an empty array passes.
  Result<> Array(const Value& v, std::string_view path, size_t min_items) const {
    if (v.kind != Kind::kArray) return Fault(path, "must be an array");
    if (v.items.size() < min_items) {
      return Fault(path, "needs at least " + std::to_string(min_items) +
                             (min_items == 1 ? " item" : " items"));
    }
    return {};
  }

  Result<> Contributor(const Value& v, const std::string& path) const {
    if (Result<> r = Object(v, path); !r) return r;
    const Value* title = v.Find("title");
    // The title is handled ahead of the loop, so a contributor without one is reported before any
    // fault in its other members. The loop then names title only to keep it from counting as
    // unknown.
    if (title == nullptr) return Fault(path + ".title", "is missing");
    if (Result<> r = String(*title, path + ".title", true); !r) return r;
    for (const Member* m : LastMembers(v)) {
      const std::string at = path + "." + m->name;
      if (m->name == "role") {
        if (Result<> r = Enum(m->value, at, kRoles); !r) return r;
      } else if (m->name == "email") {
        if (Result<> r = String(m->value, at, true); !r) return r;
        size_t a = m->value.text.find('@');
        // Only the first '@' matters, and it needs text on both sides: "a.org", "@a.org" and
        // "ada@" fail, "a@b" passes.
        if (a == std::string::npos || a == 0 || a + 1 == m->value.text.size()) {
          return Fault(at, Quote(m->value.text) + " is not an e-mail address");
        }
      } else if (m->name == "path" || m->name == "organization") {
        if (Result<> r = String(m->value, at, true); !r) return r;
      } else if (m->name != "title") {
        return Fault(at,
                     "is not a member of a contributor (title, email, path, role, organization)");
      }
    }
    return {};
  }

  Result<> License(const Value& v, const std::string& path) const {
    if (Result<> r = Object(v, path); !r) return r;
    const Value* scope = v.Find("scope");
    if (scope == nullptr) return Fault(path + ".scope", "is missing");
    if (Result<> r = Enum(*scope, path + ".scope", kScopes); !r) return r;
    const Value* name = v.Find("name");
    const Value* file = v.Find("path");
    // The two sides are equal when both members are absent or both are present, and either is a
    // fault. Past this line exactly one of name and file is non-null, which the else branch below
    // relies on when it dereferences file.
    if ((name == nullptr) == (file == nullptr)) return Fault(path, "give one of name and path");
    if (name != nullptr) {
      if (Result<> r = String(*name, path + ".name", true); !r) return r;
      if (!NamePattern(name->text, true, false)) {
        return Fault(path + ".name", Quote(name->text) + " is not a licence name such as CC0-1.0");
      }
    } else if (Result<> r = String(*file, path + ".path", true); !r) {
      return r;
    }
    return {};
  }

  // Looks for the required members first, so an absent one is reported before any bad value.
  // Captured methods are added to out along the way; out may be partly filled when this fails, and
  // ParseProjectFile then drops it.
  Result<> Project(const Value& v, ProjectFile& out) const {
    if (Result<> r = Object(v, "project"); !r) return r;
    for (std::string_view need :
         {"title", "samplingDesign", "captureMethod", "individualAnimals"}) {
      if (v.Find(need) == nullptr) return Fault("project." + std::string(need), "is missing");
    }
    for (const Member* m : LastMembers(v)) {
      const std::string at = "project." + m->name;
      const Value& x = m->value;
      if (m->name == "title") {
        if (Result<> r = String(x, at, true); !r) return r;
      } else if (m->name == "id" || m->name == "acronym" || m->name == "description" ||
                 m->name == "path") {
        // Empty text is accepted for these optional members because ParseProjectFile leaves it out
        // when it copies the project.
        if (Result<> r = String(x, at, false); !r) return r;
      } else if (m->name == "samplingDesign") {
        if (Result<> r = Enum(x, at, kSamplingDesigns); !r) return r;
      } else if (m->name == "captureMethod") {
        if (Result<> r = Array(x, at, 1); !r) return r;
        std::set<std::string> seen;
        for (size_t i = 0; i < x.items.size(); ++i) {
          const std::string item = at + "[" + std::to_string(i) + "]";
          if (Result<> r = Enum(x.items[i], item, kCaptureMethods); !r) return r;
          // insert reports false in second for a value already in the set, so ["timeLapse",
          // "timeLapse"] fails at index 1. The Enum check above has made sure that the item is a
          // string.
          if (!seen.insert(x.items[i].text).second)
            return Fault(item, "repeats " + Quote(x.items[i].text));
          out.capture_methods.push_back(x.items[i].text);
        }
      } else if (m->name == "individualAnimals") {
        if (x.kind != Kind::kBool) return Fault(at, "must be true or false");
      } else if (m->name == "observationLevel") {
        // Known but refused, so it gets its own message instead of the one for unknown members.
        return Fault(at, "is written by velt-export; leave it out");
      } else {
        return Fault(at,
                     "is not a member of project (title, id, acronym, description, path, "
                     "samplingDesign, captureMethod, individualAnimals)");
      }
    }
    return {};
  }

 private:
  std::string name_;
};

// Whether an optional string member is the empty string, so left out.
bool EmptyText(const Value& v) { return v.kind == Kind::kString && v.text.empty(); }

}  // namespace

// Works from the bytes up: encoding, JSON syntax, numbers, the outermost object, the two required
// members, then a single pass that checks each member and copies it to the package. It stops at
// the first fault, so among several bad members the earliest in the document is the one reported.
Result<ProjectFile> ParseProjectFile(std::string_view name, std::string_view text) {
  const std::string n(name);
  // Editors may save a byte order mark; JSON itself has none.
  if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
  // The JSON reader would take each stray byte as U+FFFD.
  if (std::optional<base::TextPlace> at = base::FirstInvalidUtf8(text)) {
    // The mark has been cut off by now, so columns on the first line count from the character
    // after it.
    return Fail(n + ":" + std::to_string(at->line) + ":" + std::to_string(at->column) +
                ": not UTF-8");
  }
  Result<Value> doc = json::Parse(text);
  if (!doc) return Wrap(n, doc.error());
  if (Result<> r = json::CheckNumbers(*doc); !r) return Wrap(n, r.error());
  Checker check(name);
  // This must come before the lookups below: a document such as [] is valid JSON but has no
  // members to search.
  if (doc->kind != Kind::kObject) return Fail(n + ": must hold a JSON object");
  for (std::string_view need : {"contributors", "project"}) {
    if (doc->Find(need) == nullptr) return check.Fault(need, "is missing");
  }
  ProjectFile out;
  for (const Member* m : LastMembers(*doc)) {
    const std::string& k = m->name;
    const Value& v = m->value;
    // Cleared for a member that passes its check but must not reach datapackage.json.
    bool keep = true;
    if (k == "title" || k == "description" || k == "version" || k == "id" || k == "image" ||
        k == "bibliographicCitation" || k == "homepage") {
      // The check gives a Result<> and this function a Result<ProjectFile>, so the error has to be
      // wrapped anew rather than r returned.
      if (Result<> r = check.String(v, k, false); !r) return std::unexpected(r.error());
      keep = !EmptyText(v);
    } else if (k == "name") {
      if (Result<> r = check.String(v, k, false); !r) return std::unexpected(r.error());
      // The empty text is let through here, since NamePattern would refuse it, and is then left
      // out through keep.
      if (!v.text.empty() && !NamePattern(v.text, false, true)) {
        return check.Fault(k, Quote(v.text) + " is not lowercase letters, digits and -._/");
      }
      keep = !EmptyText(v);
    } else if (k == "keywords" || k == "references") {
      if (Result<> r = check.Array(v, k, 0); !r) return std::unexpected(r.error());
      for (size_t i = 0; i < v.items.size(); ++i) {
        if (Result<> r = check.String(v.items[i], k + "[" + std::to_string(i) + "]", true); !r) {
          return std::unexpected(r.error());
        }
      }
      // An empty keywords array is left out of the package, whereas an empty references array is
      // kept.
      keep = !(k == "keywords" && v.items.empty());
    } else if (k == "contributors") {
      if (Result<> r = check.Array(v, k, 1); !r) return std::unexpected(r.error());
      for (size_t i = 0; i < v.items.size(); ++i) {
        if (Result<> r = check.Contributor(v.items[i], k + "[" + std::to_string(i) + "]"); !r) {
          return std::unexpected(r.error());
        }
      }
    } else if (k == "licenses") {
      // licenses may be absent, but when given it needs two or more entries.
      if (Result<> r = check.Array(v, k, 2); !r) return std::unexpected(r.error());
      for (size_t i = 0; i < v.items.size(); ++i) {
        if (Result<> r = check.License(v.items[i], k + "[" + std::to_string(i) + "]"); !r) {
          return std::unexpected(r.error());
        }
      }
    } else if (k == "sources" || k == "relatedIdentifiers") {
      if (Result<> r = check.Array(v, k, 0); !r) return std::unexpected(r.error());
      for (size_t i = 0; i < v.items.size(); ++i) {
        if (Result<> r = check.Object(v.items[i], k + "[" + std::to_string(i) + "]"); !r) {
          return std::unexpected(r.error());
        }
      }
    } else if (k == "coordinatePrecision") {
      if (v.kind != Kind::kNumber) return check.Fault(k, "must be a number");
    } else if (k == "project") {
      if (Result<> r = check.Project(v, out); !r) return std::unexpected(r.error());
    } else if (k == "filePublic") {
      if (v.kind != Kind::kBool) return check.Fault(k, "must be true or false");
      out.file_public = v.boolean;
      // The setting travels in out.file_public instead of the package. Without the member, the
      // field keeps its default of true.
      keep = false;
    } else if (k == "resources" || k == "profile" || k == "created" || k == "spatial" ||
               k == "temporal" || k == "taxonomic") {
      return check.Fault(k, "is written by velt-export; leave it out");
    } else {
      return check.Fault(k, "is not a member of a project file");
    }
    if (!keep) continue;
    // v belongs to the parsed document and is const, so the project is trimmed in a copy.
    Value copy = v;
    if (k == "project") {
      std::vector<Member> members;
      for (const Member* p : LastMembers(v)) {
        // Only empty strings go: false, as in individualAnimals, stays. The required title and
        // samplingDesign can't be lost here, as Project has already refused them empty.
        if (!EmptyText(p->value)) members.push_back(*p);
      }
      copy = Value::Object(std::move(members));
    }
    // LastMembers yields each name once, so the package gets no duplicate members at this level,
    // and they stand in document order.
    out.package.members.push_back(Member{k, std::move(copy)});
  }
  return out;
}

// Member names and fixed values here must satisfy the checks above, or a user who fills in the
// gaps still gets an error. The order matters too: ParseProjectFile goes through members as they
// stand, so it decides which unfilled one is reported first.
const std::string_view kProjectTemplate = R"({
  "title": "",
  "contributors": [
    {"title": "", "role": "contact"}
  ],
  "licenses": [
    {"name": "CC0-1.0", "scope": "data"},
    {"name": "CC-BY-4.0", "scope": "media"}
  ],
  "project": {
    "title": "",
    "description": "",
    "samplingDesign": "",
    "captureMethod": ["activityDetection"],
    "individualAnimals": false
  },
  "filePublic": true
}
)";

}  // namespace velt::exporter
