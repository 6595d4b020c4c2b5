// The run report: tallies over the rows, the camera-clock check per folder,
// events per species, and the printed summary.
// A report belongs to one task; it only reads the run's lists and model.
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

#include "engine/engine.h"
#include "velt/row.h"

namespace velt {

// What the report knows of one animal label.
struct spSum {
  int64_t frames = 0;                 // images with this label
  int64_t events = 0;                 // set by countEvents
  std::set<std::string> folders;      // folders where it occurs
  std::optional<CaptureTime> first;   // earliest capture time among its images
  std::optional<CaptureTime> last;    // latest one
  std::vector<size_t> top;            // its image indexes, ascending until printSpecies sorts them
};

// The animal images of one label in one folder form one event group.
struct eventKey {
  std::string folder;
  std::string label;
  auto operator<=>(const eventKey&) const = default;
};

// Whether a folder's camera clock can be trusted.
using clockTrust = std::function<bool(const std::string& folder)>;

class report {
 public:
  // root is the input folder as typed; files and rows (same length and
  // order) and model must outlive the report.
  report(std::string root, const std::vector<std::string>& files, const std::vector<row>& rows,
         const engine::Model& model);

  // Runs tally, clocks and countEvents, then prints the summary to out.
  // elapsed is the run's time so far; csvPath the run-wide CSV as typed.
  void print(std::ostream& out, std::chrono::nanoseconds elapsed, std::string_view csvPath);

  // Counts every row: empty, unreadable and untimed images, the folders,
  // the capture-time span, and each animal label's sum and event groups.
  // REQUIRES: called once, before clocks and countEvents.
  void tally();

  // Lists the folders whose clock looks unset (their timed readable images
  // repeat: 2 x distinct times < timed images) in byte order, and returns
  // the predicate "the folder has timed images and is not such a folder".
  // REQUIRES: tally has run (it finds each image's folder).
  clockTrust clocks();

  // Sets the events of every label: summed over its folders, by capture
  // time where trusted(folder), else by position in the image list (a gap
  // of more than 3 indexes starts an event).
  void countEvents(const clockTrust& trusted);

  // The folder of image i relative to root; "." for root itself.
  std::string folderOf(size_t i) const;

  // Events among the images at indexes, by capture time: each image within
  // 120 s after the previous timed one joins its event; each untimed image
  // is an event of its own.
  int64_t timeEvents(std::vector<size_t> indexes) const;

  // Stretches the span [start, end] to take in t; unset ends take t.
  static void widen(std::optional<CaptureTime>& start, std::optional<CaptureTime>& end,
                    CaptureTime t);

  // The species table: header and one line per animal class in model
  // order, with events, images, folders, dates and the three best images.
  void printSpecies(std::ostream& out);
  // The notes on unset clocks, images without capture time and unreadable
  // images, each only when it applies.
  void printNotes(std::ostream& out) const;

  const std::map<std::string, spSum>& species() const { return species_; }
  const std::set<std::string>& allFolders() const { return allFolders_; }
  const std::map<eventKey, std::vector<size_t>>& groups() const { return groups_; }
  const std::vector<std::string>& unsetClock() const { return unsetClock_; }
  int64_t empty() const { return empty_; }
  int64_t unreadable() const { return unreadable_; }
  int64_t untimed() const { return untimed_; }
  std::optional<CaptureTime> earliest() const { return earliest_; }
  std::optional<CaptureTime> latest() const { return latest_; }

 private:
  void addAnimal(size_t i, const std::string& folder, const row& r);

  std::string root_;
  const std::vector<std::string>& files_;
  const std::vector<row>& rows_;
  const engine::Model& model_;

  std::vector<std::string> folders_;  // folderOf each image, set by tally
  std::map<std::string, spSum> species_;
  int64_t empty_ = 0;
  int64_t unreadable_ = 0;
  int64_t untimed_ = 0;
  std::optional<CaptureTime> earliest_, latest_;
  std::set<std::string> allFolders_;
  std::map<eventKey, std::vector<size_t>> groups_;
  std::vector<std::string> unsetClock_;
};

}  // namespace velt
