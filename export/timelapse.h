// The recognition JSON (format version 1.6) that Timelapse imports, built
// from one run's classified images. Pure functions; safe to call from any
// thread.
//
// What velt's results become (a whole-image classifier has no boxes):
// - images: one entry per image, in the given order; "file" is the path
//   relative to the card's root with "/" separators; "datetime" the capture
//   time as "YYYY:MM:DD hh:mm:ss" when there is one;
// - an unreadable image: "failure" with its error text and "detections"
//   null, so that Timelapse leaves it unprocessed;
// - a classified image whose p_animal is at least DetectionFloor(t): one
//   detection of category "1" ("animal") with conf = p_animal and bbox
//   [0.0, 0.0, 1.0, 1.0]; below that floor (or not a finite number):
//   "detections" [];
// - that detection's classifications: every class after "empty" whose
//   probability is finite and at least kClassificationFloor, and the most
//   probable class in any case, sorted by descending probability (equal
//   ones in class order, so the first is velt's label for an animal image);
//   the key is left out when none remains;
// - numbers with four decimals as in velt's table, always with a point;
// - category IDs: detection "1" only (never "0", which Timelapse reads as
//   "Empty"); classification IDs are the class's position in the model's
//   class list (1, 2, ...; "empty", at 0, is no classification);
//   a class named "animal" is written "animal (class)", a blank name
//   "class N", so that no classification name equals a detection name;
// - info: format_version "1.6", the model's name (or "unknown") as
//   detector and classifier, and thresholds derived from the threshold t
//   that made the labels: typical_detection_threshold t (Timelapse then
//   preselects exactly the images velt calls animals),
//   conservative_detection_threshold t / 2 and
//   typical_classification_threshold t / 2 (Timelapse's import then drops
//   detections and classifications below max(0.03, t / 5));
//   summary_report: velt's printed summary in <pre>; custom_metadata.velt:
//   the summary's facts (species with events, images, folders and dates,
//   folders whose clock looks unset, counts of untimed and unreadable
//   images, the event rule) and, when visits were made, "visit_gap" and
//   "visits": each visit's ID, label, score, further labels ("also") and
//   files, so that every image's visit ID is there.
//
// A detector's run with its box table (results/box_table.h) beside the run
// table: each image's boxes at or above the detection floor are its
// detections, category "K" the position (1, 2, ...) of the box's category
// among the detector's, conf with three decimals and bbox [x, y, width,
// height] with four, as the batch format has them; detection_categories
// name the detector's categories, classification_categories are empty
// (but for a chain's, below) and custom_metadata.velt.whole_image_boxes is
// false.
//
// A chain's box table (boxes with a species, which the classifier gave
// them): each such box's detection has "classifications" [["ID", conf]],
// its species and species_confidence with three decimals; the
// classification_categories are the species of the boxes, each with the
// ID of its position in the model's class list when it is one of the
// table's classes (as for a classifier), the others after the last class
// in byte order, a blank one named "class ID". A box whose species is one
// of the detector's categories (the chain's "animal" for a box its
// classifier was unsure of) gets no classification: its detection says
// as much, and no classification may share a detection's name.
//
// A video clip (the clip table beside the run table names it): its entry
// has MegaDetector's video fields, without which Timelapse drops its
// detections: "frame_rate" (the clip table's, three decimals; when the
// container gave none, (last sampled frame + 1) / duration where both are
// known, else 0.0, and Timelapse then keeps none of its detections),
// "frames_processed" (the sampled frames' numbers), and on each detection
// "frame_number": the box's frame from the box table, or, for a whole-frame
// detection (and a box without a frame), the clip's best frame (0 when the
// clip table names none). A row that the clip table does not name is a
// picture's.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/common/command.h"
#include "export/common/label_summary.h"
#include "model/detections.h"
#include "results/image_result.h"

namespace velt::exporter {

// Classifications below this probability are left out (the most probable
// class of an image stays), which keeps a file of 100,000 images small.
inline constexpr float kClassificationFloor = 0.01f;

// Images with p_animal below this get no detection: min(0.01, t), so that
// every image velt calls an animal at threshold t has one, and nothing that
// Timelapse could show (its own floor is at least 0.03) is lost.
float DetectionFloor(float threshold);

struct RecognitionImage {
  std::string file;                              // relative to the card root, "/" separators
  std::optional<std::chrono::sys_seconds> time;  // capture time
  std::optional<float> p_animal;                 // nullopt: not classified
  std::vector<float> p;  // one per class, "empty" first; empty when not classified
  std::string error;     // non-empty: the image could not be read
  // A detector's boxes, from its box table; nullopt without one.
  std::optional<std::vector<model::Detection>> boxes;
  // A video clip's facts, from the clip table; nullopt for a picture.
  std::optional<results::ClipResult> clip;
};

// A visit (velt-export visits) as the file lists it.
struct RecognitionVisit {
  std::string id;
  std::string label;
  double score = 0;
  std::vector<std::string> also;
  std::vector<std::string> files;  // as RecognitionImage::file
};

struct RecognitionInput {
  std::string model_name;            // may be empty
  std::vector<std::string> classes;  // "empty" first
  // A detector's categories in output order, when its boxes are known.
  std::vector<std::string> box_categories;
  float threshold = 0.5f;  // the threshold the labels were made with, > 0
  std::vector<RecognitionImage> images;
  // velt's summary of the same images.
  std::vector<LabelSummary> species;             // in the model's class order
  std::vector<std::string> unset_clock_folders;  // "/" separators, sorted
  int64_t untimed = 0;
  int64_t unreadable = 0;
  std::string summary_text;  // the printed summary
  std::string visit_gap;     // "" when no visits were made, else their gap ("2m")
  std::vector<RecognitionVisit> visits;
};

// Why Windows, where Timelapse runs, cannot hold the path (relative, "/"
// between its elements), or "" when it can: an element holding a control
// character or one of \ : * ? " < > | ("holds \"\\\", which Windows reads
// as a separator", "holds \":\", which Windows names cannot"), ending in
// a space or a dot, or a device name (CON, PRN, AUX, NUL, COM1 to COM9,
// LPT1 to LPT9, in any letter case, alone or before a dot).
std::string WindowsPathFault(std::string_view slashed);

// The whole file: UTF-8, LF line ends, one image entry per line.
// REQUIRES: every classified image has one value per class.
std::string RecognitionJson(const RecognitionInput& input);

// The command: "timelapse [-model M] [-threshold T] [-clock FILE]
// [-visit-gap D] [-o FILE] RESULTS.csv" writes RecognitionJson of the table
// to FILE (default "timelapse_recognitions.json"), replacing it whole; with
// -visit-gap, the visits of that gap go into custom_metadata. CheckOutputFile
// refuses FILE first ("the JSON FILE is the table ...: choose -o
// elsewhere", "... is not a regular file: ..."). An image whose path
// Windows cannot hold (WindowsPathFault) is left out, with a line "not in
// FILE: PATH: REASON" on the standard output.
// The tables beside the table (ReadBesideTables: a detector's box table,
// the clip table) are read when they are there; one that cannot be read is
// an error.
std::unique_ptr<CommandRun> NewTimelapse(const Environment& env);

}  // namespace velt::exporter
