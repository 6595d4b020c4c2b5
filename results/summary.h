// The summary of a run: the tallies over the image results, the camera-clock
// check per folder, the events per species and the best images, computed in
// one call from what the run-wide table holds, and printed by another. A
// Summary is a plain value; both functions are pure and thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/model_description.h"
#include "results/image_result.h"

namespace velt::results {

// The event rule. A timed image of one label in one folder joins the event of
// the one before it when it was taken at most kEventGap after it; where the
// folder's clock looks unset, when it lies at most kEventPlaces places after
// it in the image list.
inline constexpr std::chrono::seconds kEventGap{120};
inline constexpr size_t kEventPlaces = 3;

// The event rule in words, for the notes of the exported files: "within
// 120 s" and "within 3 places" as the constants above say.
std::string EventGapText();     // "120 s"
std::string EventPlacesText();  // "3"

// One of the best images of a label: its path relative to the root (as
// given when it has no relative form) and its score for the label.
struct BestImage {
  std::string path;
  float score = 0;
  size_t index = 0;  // the image's index in the run's list
};

// What the summary knows of one animal label.
struct SpeciesTally {
  int64_t frames = 0;                // images with this label
  int64_t events = 0;                // summed over its folders
  std::set<std::string> folders;     // folders where it occurs
  std::optional<CaptureTime> first;  // earliest capture time among its images
  std::optional<CaptureTime> last;   // latest one
  std::vector<size_t> images;        // its image indexes, ascending
  std::vector<BestImage> best;       // at most three, highest score first
};

// The animal images of one label in one folder form one event group.
struct EventKey {
  std::string folder;
  std::string label;
  auto operator<=>(const EventKey&) const = default;
};

// One event: animal images of one label in one folder, taken together.
struct Event {
  std::string folder;
  std::string label;
  std::vector<size_t> images;  // image indexes: by capture time where the clock is trusted
                               // (untimed ones first), else ascending
  // A detector's "animal" event: the most animal boxes at or above the
  // threshold in one of its pictures; 0 otherwise.
  int64_t animals = 0;
};

// Whether a folder's camera clock can be trusted.
using ClockTrust = std::function<bool(const std::string& folder)>;

struct Summary {
  std::string root;                        // the input folder as typed
  model::ModelDescription model;           // version, classes and threshold are printed
  int64_t images = 0;                      // every image listed, clips among them
  int64_t clips = 0;                       // the video clips among them
  int64_t clips_left_out = 0;              // clips found but not classified (no -video)
  std::vector<std::string> image_folders;  // the folder of each image relative to root
  std::set<std::string> folders;           // every such folder
  int64_t empty = 0;                       // readable images labelled "empty"
  int64_t unreadable = 0;                  // images with an error
  int64_t untimed = 0;                     // readable images without capture time
  std::optional<CaptureTime> earliest;     // capture-time span of the readable images
  std::optional<CaptureTime> latest;
  std::map<std::string, SpeciesTally> species;           // by animal label
  std::map<EventKey, std::vector<size_t>> event_groups;  // image indexes, ascending
  std::vector<Event> events;             // every event, group after group in key order
  std::vector<std::string> unset_clock;  // folders whose clock looks unset, in byte order
  int64_t animals = 0;                   // a detector's: the events' animals summed
};

// The summary of a run over root (the input folder as typed): files are the
// image paths and results their results, in the same order. Counts empty,
// unreadable and untimed images, the folders, the capture-time span and each
// animal label's tally; checks each folder's clock (it looks unset when its
// timed readable images repeat: 2 x distinct times < timed images; a folder
// without timed images is not trusted either); forms the events and counts
// them per label, by
// capture time in trusted folders (an image within 120 s after the previous
// timed one joins its event; an untimed one is an event of its own), else by
// position in the image list (a gap of more than 3 indexes starts one); and
// ranks each label's best images (a NaN score ranks last). For a detector,
// "animal" is a label of the table too (its score p_animal = 1 - p[0]), and
// each of its events counts its animals: the most animal boxes at or above
// the threshold in one picture.
// REQUIRES: results.size() == files.size().
Summary ComputeSummary(std::string_view root, const std::vector<std::string>& files,
                       const std::vector<ImageResult>& results,
                       const model::ModelDescription& model);

// The animal boxes of one picture of a detector (model.io's categories)
// whose confidence is at or above model.threshold; 0 for a classifier.
int64_t AnimalBoxes(const model::ModelDescription& model, const ImageResult& result);

// Prints the summary to out: the header lines with elapsed (the run's time
// so far) and the rate, the species table (or "no animals found"), the notes
// on unset clocks, untimed and unreadable images where they apply, and the
// run-wide CSV's path csv_path as typed; for a detector "animal in N
// images" counts the images labelled "animal" and, when the results hold
// the boxes (a summary made again from a table without its box table has
// none), the line "animals
// counted: A in E events (the most animal boxes in one picture of each)"
// follows the species table. Without elapsed (a summary made
// again from a table, which holds no time) the duration and rate are left
// out: "10 images in 2 folders, 2026-05-01 .. 2026-05-03". With clips the
// counts read "8 images and 2 clips in 2 folders, ..."; with clips left out
// the line "N video clips not classified (add -video)" follows the notes.
void PrintSummary(std::ostream& out, const Summary& summary,
                  std::optional<std::chrono::nanoseconds> elapsed, std::string_view csv_path);

}  // namespace velt::results
