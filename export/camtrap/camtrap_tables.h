// The Camera Trap Data Package (Camtrap DP 1.0.2) of a run: its three
// tables and datapackage.json, made from velt's results, velt's events and
// clock check, and what the user supplied (deployments, project, names).
// Pure functions; safe to call from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "export/camtrap/csv_records.h"
#include "export/camtrap/deployments_file.h"
#include "export/camtrap/names_file.h"
#include "export/camtrap/project_file.h"
#include "model/detections.h"
#include "results/image_result.h"

namespace velt::exporter {

// One image of the run, as the run-wide table holds it.
struct CardImage {
  std::string file;    // relative to the card, with the separators the table has
  std::string folder;  // the table's folder cell
  std::optional<std::chrono::sys_seconds> time;  // the camera clock's reading
  std::string label;  // "empty" or a class; empty for an unreadable image
  std::optional<std::vector<float>>
      p;              // one per class, p[0] for "empty"; nullopt when not classified
  std::string error;  // the read or decode error; empty for a classified image
};

// One of velt's events: animal images of one label in one folder.
struct CardEvent {
  std::string folder;
  std::string label;
  std::vector<size_t> images;  // indexes into CardRun::images, ascending
};

struct CardRun {
  std::vector<std::string> classes;  // the model's, "empty" first
  std::vector<CardImage> images;     // in table order
  // Per image, the camera clock's own reading where a clock file corrected
  // its time; may be empty (no corrections).
  std::vector<std::optional<std::chrono::sys_seconds>> recorded;
  std::vector<CardEvent> events;
  // Per event, further labels observed in it (visits' second observations);
  // may be shorter than events.
  std::vector<std::vector<std::string>> event_also;
  std::string visit_gap;                     // set: the events are visits of this gap ("2m")
  std::set<std::string> unset_clock;         // folders whose camera clock looks unset
  std::string model_name;                    // the model description's name; may be empty
  float threshold = 0;                       // that of the labels
  // The classes are a detector's: "animal" (1 - p[0]) has no column, and
  // "person" and "vehicle" are people and vehicles.
  bool detector = false;
  std::vector<std::string> categories;  // a detector's box categories
  // Per image, its boxes from the box table (nullopt: its table has none);
  // empty when no table has one. A box's label is its species where a
  // classifier gave one, else its category.
  std::vector<std::optional<std::vector<model::Detection>>> boxes;
  std::map<size_t, results::ClipResult> clips;  // the clips of the clip tables, by image
  std::chrono::sys_seconds classified_at{};  // when the run wrote its table (UTC)
};

struct PackageOptions {
  std::string media_root;          // a relative folder in front of every filePath; may be empty
  std::string media_url;           // else a URL prefix in front of every (percent-encoded) path
  std::chrono::sys_seconds now{};  // the export time (UTC)
};

// An image that could not become a media row, and why.
struct LeftOutImage {
  std::string file;  // as in the table
  std::string reason;
};

struct CamtrapPackage {
  // The tables, each its header row and then its records.
  CsvRecords deployments, media, observations;
  int64_t event_observations = 0;  // observations of observationLevel "event"
  json::Value datapackage;
  std::vector<LeftOutImage> left_out;       // in table order
  std::vector<std::string> unnamed_labels;  // written as scientificName as they are, sorted
  std::vector<std::string> empty_folders;   // folders without media or dates: no deployment
};

// Builds the package. REQUIRES: deployments has a row for every folder of
// run (its missing_folders is empty). Mapping:
// - a deployment per deploymentID (the folders of one camera share one);
//   deploymentStart and deploymentEnd as given (for several folders: the
//   earliest start and latest end, when every folder gives both), else the
//   first and last capture time of its media; the first folder's row gives
//   the other columns; timestampIssues true
//   when the file says so, when the folder is in unset_clock, or when one of
//   its capture times lies before 2000-01-01 or after the export's date
//   (both as the camera's clock reads), with a note in deploymentComments;
// - a media row per image with a capture time inside its deployment's start
//   and end whose path can be a filePath (mediaID: the path with "/"; no
//   line break, LF, CR, U+2028 or U+2029, which the standard's pattern does
//   not match); the others are left_out with their reason; mediaComments "camera clock read YYYY-MM-DD
//   hh:mm:ss" where the image has a recorded time;
// - a media-level observation per media row (blank, animal, human for
//   "Homo sapiens", unknown below the threshold, unclassified for an
//   unreadable image; of a detector, "animal" at 1 - p[0], human for
//   "person" and vehicle for "vehicle") and an event-level one per event
//   with media, eventID shared;
// - where the image has boxes at or above the threshold, one media-level
//   observation per such box in its place (IDs MEDIA_1, MEDIA_2, ... in box
//   order), judged by its label as above at its confidence, with count 1,
//   bboxX, bboxY, bboxWidth, bboxHeight (empty for a box of no width or
//   height), classificationProbability its species' probability or its
//   confidence, and observationTags "category:C|confidence:P" (then
//   "|frame:N" on a clip); an event-level observation has the count of its
//   label where its media have boxes: the most boxes of that label (of
//   category "animal" for "animal") at or above the threshold in one of them;
// - a clip of the clip tables is media of type video/mp4 (.mp4, .m4v),
//   video/quicktime, video/x-msvideo or video/x-matroska; its observations
//   span it, timestamp to timestamp + its duration in whole seconds rounded
//   up, at most 30 x 365 days (a box with a frame number and a frame rate:
//   at the frame's time, in whole seconds rounded down, at most the clip's
//   end), an event ends at the end of its last
//   clip or picture, and a deployment without an end given ends at the end
//   of its last media;
// - datapackage.json with the project file's members, observationLevel,
//   spatial, temporal, taxonomic and created (now, UTC).
// Fails when no deployment is left: "no image has a capture time, and no
// deployment has a start and an end: a package needs one".
Result<CamtrapPackage> BuildCamtrapPackage(const CardRun& run, const DeploymentsFile& deployments,
                                           const ProjectFile& project, const TaxonNames& names,
                                           const PackageOptions& options);

// Whether text may be a filePath of Camtrap DP: not empty, no leading ".",
// "/" or "~", no ".." anywhere.
bool IsPackagePath(std::string_view text);

}  // namespace velt::exporter
