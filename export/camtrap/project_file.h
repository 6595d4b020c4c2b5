// The project file of velt-export camtrap-dp: the package and project
// properties of datapackage.json that only a person knows (titles,
// contributors, sampling design, capture method, licences), and the
// template that starts one. Pure functions; safe to call from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace velt::exporter {

struct ProjectFile {
  // The members for datapackage.json, checked, in an object: contributors
  // and project, and where given name, id, title, description, version,
  // keywords, image, homepage, sources, licenses, bibliographicCitation,
  // coordinatePrecision, relatedIdentifiers, references. Empty strings are
  // left out. project lacks observationLevel, which the export adds.
  json::Value package = json::Value::Object();
  bool file_public = true;                   // "filePublic", velt-export's own member
  std::vector<std::string> capture_methods;  // project.captureMethod
};

// Parses a project file (JSON; name leads every message): an object with
// the members above, each checked as Camtrap DP 1.0.2 wants it, plus
// "filePublic" (true or false, default true: the media's filePublic). The
// members the export writes itself (resources, profile, created, spatial,
// temporal, taxonomic, project.observationLevel) and unknown ones are
// errors. A UTF-8 byte order mark in front is skipped. Errors read "NAME:
// PATH: what" ("project.json: project.samplingDesign: \"random\" is not one
// of simpleRandom, ..."), "NAME:LINE:COLUMN: not UTF-8" for the first byte
// that is not, or "NAME: " and the JSON reader's message.
Result<ProjectFile> ParseProjectFile(std::string_view name, std::string_view text);

// The text of a project file to fill in: every required member with an
// empty or typical value, and two licences (CC0-1.0 for the data,
// CC-BY-4.0 for the media).
extern const std::string_view kProjectTemplate;

}  // namespace velt::exporter
