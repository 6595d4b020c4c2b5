// datapackage.json of a Camtrap DP package, from the project file and what
// the tables came to hold. Pure functions; safe to call from any thread.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "base/json.h"
#include "export/camtrap/names_file.h"
#include "export/camtrap/project_file.h"
#include "export/common/zoned_time.h"

namespace velt::exporter {

// The time span and the bounding box of the deployments, grown one
// deployment at a time.
struct DeploymentExtent {
  std::optional<ZonedTime> first_start, last_end;
  double south = 0, north = 0, west = 0, east = 0;
  bool any = false;  // whether a deployment was added

  void Add(const ZonedTime& start, const ZonedTime& end, double latitude, double longitude);
};

// What the tables say that datapackage.json repeats.
struct PackageFacts {
  std::string classified_by;  // the model's name, or "velt"
  float threshold = 0;
  bool has_events = false;  // whether an observation is of observationLevel "event"
  DeploymentExtent extent;  // REQUIRES: extent.any
  // The scientific names the observations use, each with its names row
  // (nullptr: none given).
  std::map<std::string, const Taxon*> taxa;
  std::chrono::sys_seconds created{};  // the export time (UTC)
  std::string visit_gap;  // set: the events are visits of this gap ("2m"), and the note says so
  bool boxes = false;     // some media-level observations are a detector's boxes, and the note says so
};

// The project file's members, its project given velt's note in the
// description and the observationLevel, then profile, created, resources,
// spatial (a Point, or the box as a Polygon), temporal (the dates of the
// first start and the last end) and taxonomic.
json::Value DatapackageJson(const ProjectFile& project, const PackageFacts& facts);

}  // namespace velt::exporter
