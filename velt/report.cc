// The run report: tallies, the camera-clock check, events and the summary.
#include "velt/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "base/path_text.h"
#include "velt/out.h"
#include "velt/timefmt.h"

namespace velt {
namespace {

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Characters of UTF-8 text: every byte that does not continue a sequence.
size_t charCount(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Widths count characters, not bytes, so accented names still line up. Text that is already too
// long is kept whole and pushes the rest of its line to the right.
std::string padRight(std::string_view text, size_t width) {
  std::string out(text);
  size_t n = charCount(text);
  if (n < width) out.append(width - n, ' ');
  return out;
}

std::string padLeft(std::string_view text, size_t width) {
  size_t n = charCount(text);
  std::string out(n < width ? width - n : 0, ' ');
  return out += text;
}

std::string padLeft(int64_t v, size_t width) { return padLeft(std::to_string(v), width); }

std::string span(CaptureTime first, CaptureTime last) {
  return FormatDate(first) + " .. " + FormatDate(last);
}

// Events by position: an index more than 3 past the previous one starts one.
int64_t positionEvents(const std::vector<size_t>& indexes) {
  // The indexes must be ascending, which holds because tally adds them in row order. For 4, 7 and
  // 11, the 7 joins the 4, but 11 is more than 7 + 3 and starts a second event.
  int64_t events = 0;
  for (size_t j = 0; j < indexes.size(); ++j) {
    if (j == 0 || indexes[j] > indexes[j - 1] + 3) ++events;
  }
  return events;
}

}  // namespace

// Entry i of files and entry i of rows must describe the same image, since the methods use one
// index for both.
report::report(std::string root, const std::vector<std::string>& files,
               const std::vector<row>& rows, const engine::Model& model)
    : root_(std::move(root)), files_(files), rows_(rows), model_(model) {}

std::string report::folderOf(size_t i) const { return FolderText(root_, files_[i]); }

// The first time seen sets both ends, so start and end are either both empty or both set. Callers
// test only the first of them before reading both.
void report::widen(std::optional<CaptureTime>& start, std::optional<CaptureTime>& end,
                   CaptureTime t) {
  if (!start || t < *start) start = t;
  if (!end || t > *end) end = t;
}

// The index goes into two lists: top, which printSpecies later sorts by score, and the group of
// this folder and label, from which events are counted. The species entry is created on its first
// image.
void report::addAnimal(size_t i, const std::string& folder, const row& r) {
  spSum& s = species_[r.label];
  s.frames++;
  s.folders.insert(folder);
  if (r.hasT) widen(s.first, s.last, r.t);
  s.top.push_back(i);
  groups_[eventKey{folder, r.label}].push_back(i);
}

// Fills the members that the later steps read, so it must come first. It adds to them without
// clearing, so it is meant to run once per report.
void report::tally() {
  folders_.reserve(rows_.size());
  for (size_t i = 0; i < rows_.size(); ++i) {
    const row& r = rows_[i];
    // Added for unreadable images as well, so that folders_ keeps the same indexes as rows_, which
    // clocks depends on.
    const std::string& folder = folders_.emplace_back(folderOf(i));
    allFolders_.insert(folder);
    if (!r.err.empty()) {
      unreadable_++;
      // An unreadable image counts towards its folder and the unreadable tally only, not towards
      // the empty, untimed or date figures.
      continue;
    }
    if (r.hasT) {
      widen(earliest_, latest_, r.t);
    } else {
      untimed_++;
    }
    if (r.label == "empty") {
      empty_++;
    } else {
      addAnimal(i, folder, r);
    }
  }
}

// Judges each folder by how often its times repeat and returns a test for the folders whose times
// can be used. Needs folders_ from tally, and leaves the other folders in unsetClock_ for
// printNotes.
clockTrust report::clocks() {
  struct times {
    int64_t timed = 0;
    std::set<CaptureTime> distinct;
  };
  std::map<std::string, times> perFolder;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const row& r = rows_[i];
    // A folder without a single timed image gets no entry here. It is then neither trusted nor
    // listed as unset, and its events are counted by position.
    if (!r.err.empty() || !r.hasT) continue;
    times& f = perFolder[folders_[i]];
    f.timed++;
    f.distinct.insert(r.t);
  }
  std::set<std::string> trusted;
  unsetClock_.clear();
  for (const auto& [folder, f] : perFolder) {  // map order is byte order
    // At least half of the times must be distinct. Of 10 timed images, 5 distinct times give 10 >=
    // 10 and pass, while 4 give 8 and fail.
    if (2 * static_cast<int64_t>(f.distinct.size()) >= f.timed) {
      trusted.insert(folder);
    } else {
      unsetClock_.push_back(folder);
    }
  }
  // The set is moved into the returned function, which therefore stays usable after this method
  // ends.
  return [trusted = std::move(trusted)](const std::string& folder) {
    return trusted.count(folder) > 0;
  };
}

// Groups are keyed by folder and label, so an event never spans two folders or two species, and
// the counts of a species are summed over its folders.
void report::countEvents(const clockTrust& trusted) {
  for (const auto& [key, indexes] : groups_) {
    int64_t n = trusted(key.folder) ? timeEvents(indexes) : positionEvents(indexes);
    species_[key.label].events += n;
  }
}

// Takes the indexes by value because it sorts them, which leaves the group itself in row order.
int64_t report::timeEvents(std::vector<size_t> indexes) const {
  std::stable_sort(indexes.begin(), indexes.end(), [&](size_t a, size_t b) {
    const row& x = rows_[a];
    const row& y = rows_[b];
    // Images without a time sort before those with one. The missing time must be tested first to
    // keep the order consistent; the stable sort leaves equal times in file order.
    if (!y.hasT) return false;
    return !x.hasT || x.t < y.t;
  });
  int64_t events = 0;
  for (size_t j = 0; j < indexes.size(); ++j) {
    const row& r = rows_[indexes[j]];
    // Each image is compared with the one before it, not with the start of the event, so an event
    // can last longer than the limit. Times of 0, 100 and 200 seconds are one event; 0, 100 and
    // 221 are two.
    bool joins = j > 0 && r.hasT && rows_[indexes[j - 1]].hasT &&
                 r.t - rows_[indexes[j - 1]].t <= std::chrono::seconds(120);
    if (!joins) ++events;
  }
  return events;
}

// The three calls depend on each other in this order: clocks reads the folders that tally
// recorded, and countEvents needs both the groups and the clock test. The printing below only uses
// what they gathered.
void report::print(std::ostream& out, std::chrono::nanoseconds elapsed, std::string_view csvPath) {
  tally();
  clockTrust trusted = clocks();
  countEvents(trusted);

  const int64_t images = static_cast<int64_t>(rows_.size());
  std::string dates = earliest_ ? span(*earliest_, *latest_) : "no camera times";
  int64_t ns = elapsed.count();
  double seconds = static_cast<double>(ns / 1000000000) + static_cast<double>(ns % 1000000000) / 1e9;
  double rate = static_cast<double>(images) / seconds;

  out << "\nvelt " << model_.version << "  " << root_ << "\n";
  out << images << " images in " << allFolders_.size() << " folders, " << dates << ", "
      << FormatDuration(RoundToSecond(ns)) << " (" << fixed(rate, 1) << " img/s)\n";
  // Animals are what remains: of 100 images with 60 empty and 5 unreadable, 35 are reported.
  out << "animal in " << images - empty_ - unreadable_ << " images, empty " << empty_
      << " (animal = 1 - p_empty >= " << fixed(model_.threshold, 2) << ")\n\n";
  if (species_.empty()) {
    out << "  no animals found\n";
  } else {
    printSpecies(out);
  }
  printNotes(out);
  out << "\nCSV: " << csvPath << "\n";
  out << "Labels are a guide: check the animal images; 'other' covers birds, cats, pigs, people, "
         "stock and more.\n";
}

void report::printSpecies(std::ostream& out) {
  std::map<std::string, size_t> column;
  for (size_t k = 0; k < model_.classes.size(); ++k) column[model_.classes[k]] = k;

  // The widths here are repeated in the row output below; a change to one needs the same change in
  // the other, or the columns shift.
  out << "  " << padRight("species", 7) << " " << padLeft("events", 6) << " "
      << padLeft("images", 7) << " " << padLeft("folders", 7) << "  " << padRight("dates", 23)
      << "  best images\n";
  // Rows follow the model's class order, not the counts. Class 0 gets no row, and a species
  // without images is skipped.
  for (size_t c = 1; c < model_.classes.size(); ++c) {
    const std::string& name = model_.classes[c];
    auto it = species_.find(name);
    if (it == species_.end()) continue;
    spSum& s = it->second;
    const size_t k = column[name];
    // Reads the scores through p, so a row that was given a species label must also carry its
    // scores.
    auto score = [&](size_t i) { return (*rows_[i].p)[k]; };
    // Highest first; a NaN score (possible when the model returns NaN)
    // sorts last, which keeps the order strict for std::sort.
    std::sort(s.top.begin(), s.top.end(), [&](size_t a, size_t b) {
      float x = score(a), y = score(b);
      if (std::isnan(y)) return !std::isnan(x);
      return x > y;
    });
    std::string best;
    for (size_t j = 0; j < s.top.size() && j < 3; ++j) {
      size_t i = s.top[j];
      if (j > 0) best += ", ";
      // When no relative path can be formed, the path is shown as it was listed.
      best += RelativeText(root_, files_[i]).value_or(files_[i]) + " (" + fixed(score(i), 2) + ")";
    }
    // Stays blank when none of the species' images had a time; the padding still holds the column.
    std::string dates = s.first ? span(*s.first, *s.last) : "";
    out << "  " << padRight(name, 7) << " " << padLeft(s.events, 6) << " " << padLeft(s.frames, 7)
        << " " << padLeft(static_cast<int64_t>(s.folders.size()), 7) << "  " << padRight(dates, 23)
        << "  " << best << "\n";
  }
}

// Relies on clocks having run, since that fills unsetClock_. Each note appears only if it has
// something to report.
void report::printNotes(std::ostream& out) const {
  if (!unsetClock_.empty()) {
    std::string list;
    // Names at most five folders, while the count printed with them covers the full list: with 8
    // such folders the line says 8 and names 5.
    for (size_t j = 0; j < unsetClock_.size() && j < 5; ++j) {
      if (j > 0) list += ", ";
      list += unsetClock_[j];
    }
    out << "\ncamera clock looks unset (times repeat) in " << unsetClock_.size()
        << " folder(s), events there use file order: " << list << "\n";
  }
  if (untimed_ > 0) out << untimed_ << " images have no camera time (events use file order)\n";
  if (unreadable_ > 0) out << unreadable_ << " images could not be read (see the error column)\n";
}

}  // namespace velt
