// The pages of the HTML report, built from what a run found: the overview
// (index.html), a page per species, a page per camera folder and the page
// of empty images that most likely hold an animal. Every page stands alone
// (its style inline, its charts inline SVG, no script) and names other
// files only by relative URLs, so the report works offline from any place.
// Pure functions; safe to call from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <map>
#include <vector>

#include "export/html/svg_charts.h"
#include "export/html/thumbnail_marks.h"

namespace velt::exporter {

// The empty page shows thumbnails of this many images at most, highest
// p_animal first, and lists the rest as text.
inline constexpr size_t kEmptyThumbnails = 500;

struct ReportImage {
  std::string file;                              // relative to the card root, as in the table
  std::string folder;                            // its folder, as in the table; "." for the root
  std::optional<std::chrono::sys_seconds> time;  // capture time
  std::string label;              // "empty" or a class; "" when the image could not be read
  std::optional<float> p_animal;  // nullopt when not classified
  std::vector<float> p;           // one per class, "empty" first; empty when not classified
  std::string error;              // why it could not be read; "" when it was
  std::string picture_url;        // the original picture, relative to the report folder
  std::string thumbnail_url;      // its thumbnail, relative to the report; "" when it has none
  // The camera clock's own reading where a clock file corrected time; the
  // pages show it beside the corrected time.
  std::optional<std::chrono::sys_seconds> recorded;
  // With a detector's box table: its boxes at or above the threshold, most
  // confident first, drawn on its thumbnail, and its animal boxes among
  // them (results::AnimalBoxes); nullopt without a box table.
  std::vector<ReportBox> boxes;
  std::optional<int64_t> animals;
  // A video clip of the clip table: its thumbnail is its best frame.
  std::optional<ReportClip> clip;
};

// One visit: images of one label in one folder, grouped as velt groups them.
struct ReportEvent {
  std::string label;
  std::string folder;
  size_t first = 0;  // index in ReportInput::images of its first image in table order
  size_t best = 0;   // index of its image with the highest probability of label
  int64_t images = 0;
  std::optional<std::chrono::sys_seconds> start;  // its earliest capture time
  // With a box table, for an animal label: the most animal boxes in one
  // of its images.
  std::optional<int64_t> animals{};
};

// One line of velt's species table.
struct ReportSpecies {
  std::string label;
  // In ReportInput::classes; classes.size() for a detector's "animal",
  // which has no column and scores p_animal (LabelScore).
  size_t class_index = 0;
  int64_t events = 0, images = 0, folders = 0;
  std::optional<std::chrono::sys_seconds> first, last;  // capture-time span
  std::vector<size_t> best;  // up to three image indexes, highest probability first
  std::optional<int64_t> animals{};  // its events' animals summed, where they were counted
};

struct ReportInput {
  std::string card;                      // the card's folder as typed
  std::string title;                     // what the titles name; empty: card
  std::string model_name;                // may be empty
  float threshold = 0.5f;                // the threshold of the labels
  std::vector<std::string> classes;      // "empty" first
  std::vector<ReportImage> images;       // in table order
  std::vector<ReportEvent> events;       // any order
  std::vector<ReportSpecies> species;    // in the model's class order
  std::vector<std::string> folders;      // every folder of the images, sorted
  std::vector<std::string> unset_clock;  // folders whose clock looks unset, sorted
  int64_t empty = 0, unreadable = 0, untimed = 0;
  std::optional<std::chrono::sys_seconds> earliest, latest;  // over readable images
  // The events are visits (velt-export visits): the pages say so, and each
  // species page charts its visits by hour of day.
  bool visits = false;
  // By folder, the working days of its camera (one count per working day),
  // charted on the folder's page; folders without an entry have no chart.
  std::map<std::string, std::vector<DayCount>> working_days;
  // A detector's box table was read: the thumbnails show the boxes, and
  // the pages the animals counted (animals: over every event).
  bool counted = false;
  int64_t animals = 0;
  int64_t clips = 0;  // the video clips among the images
};

struct ReportPage {
  std::string name;  // file name in the report folder
  std::string html;  // the whole page, UTF-8
};

// The image's score for the class at class_index: its probability, or
// p_animal (0 when not classified) for classes.size() and beyond, a
// detector's "animal".
float LabelScore(const ReportImage& image, size_t class_index);

// "species-K-SLUG.html" for the class at class_index K of its model, SLUG
// the label's letters and digits (lower case, others as "-", at most 40).
std::string SpeciesPageName(size_t class_index, const std::string& label);

// "folder-N.html" for the N-th (from 1) folder of ReportInput::folders.
std::string FolderPageName(size_t folder_number);

inline constexpr char kEmptyPageName[] = "empty.html";

// The images the pages show as thumbnails, ascending and each once: the
// best image of every event, the best images of every species, and the
// first kEmptyThumbnails images of the empty page.
std::vector<size_t> ThumbnailImages(const ReportInput& input);

// Every page: index.html, one per species of input.species, one per folder
// of input.folders and kEmptyPageName. The overview's best pictures name
// their camera folder (linking its page) and file (linking the picture); a
// folder whose clock looks unset gets a note in place of its charts.
// Thumbnails carry their image's marks (MarksHtml: boxes, the count of
// animals above 0, a clip's frame time); a clip's caption says its frame
// (ClipFrameText), links the clip and shows its PAnimalStrip; a clip
// without a thumbnail shows "clip: frame not decoded" in its place. When
// input.counted, the overview, species and folder pages count the animals
// (per event, per species, in all) and the species tables have a column
// "animals". An input with neither (counted false, no clip) gets pages
// with none of these parts, nor their style rules. File
// names may break where the browser finds a break, "/" included, before
// they break inside a word. Text from the input (file, folder,
// class and model names, errors) is HTML-escaped, and so are the URLs in
// their attributes.
// REQUIRES: every index in events and species is an index of images, and
// every classified image has one probability per class.
std::vector<ReportPage> ReportPages(const ReportInput& input);

}  // namespace velt::exporter
