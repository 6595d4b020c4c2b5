// The summary: tallies, the camera-clock check, events, best images, and
// its printed form.
#include "results/summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "base/elapsed.h"
#include "base/number_text.h"
#include "base/path_text.h"
#include "results/summary_internal.h"
#include "results/time_format.h"

namespace velt::results {
namespace {

// Characters of UTF-8 text: every byte that does not continue a sequence.
size_t CharCount(std::string_view text) {
  // Continuation bytes have the form 10xxxxxx, so the two bytes C3 A9 of an accented letter count
  // once. Empty text gives 0.
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Text of width characters or more is returned whole, never cut; a long name pushes the rest of
// its row to the right.
std::string PadRight(std::string_view text, size_t width) {
  std::string out(text);
  size_t n = CharCount(text);
  if (n < width) out.append(width - n, ' ');
  return out;
}

std::string PadLeft(std::string_view text, size_t width) {
  size_t n = CharCount(text);
  // The comparison comes before the subtraction because size_t cannot go below zero: text wider
  // than the column would otherwise ask for a huge number of spaces.
  std::string out(n < width ? width - n : 0, ' ');
  return out += text;
}

std::string PadLeft(int64_t v, size_t width) { return PadLeft(std::to_string(v), width); }

std::string Span(CaptureTime first, CaptureTime last) {
  return FormatDate(first) + " .. " + FormatDate(last);
}

// Stretches the span [start, end] to take in t; unset ends take t.
void Widen(std::optional<CaptureTime>& start, std::optional<CaptureTime>& end, CaptureTime t) {
  // Two separate tests, not an else: the first time seen has to set both ends.
  if (!start || t < *start) start = t;
  if (!end || t > *end) end = t;
}

// A model without io counts as a classifier.
bool IsDetector(const model::ModelDescription& m) { return m.io && m.io->output.IsDetector(); }

// Whether a detector's label names an animal: "animal", or in a chain the
// species the classifier gave (any label but the detector's own classes).
bool AnimalLabel(const model::ModelDescription& m, const std::string& label) {
  if (!m.chain) return label == "animal";
  const std::vector<std::string>& own = m.score_map.classes;
  // In a chain, a label found among the detector's classes came from the detector and names no
  // species.
  return std::find(own.begin(), own.end(), label) == own.end();
}

// Events by position: an index more than 3 past the previous one starts one.
std::vector<std::vector<size_t>> PositionEvents(const std::vector<size_t>& indexes) {
  std::vector<std::vector<size_t>> events;
  for (size_t j = 0; j < indexes.size(); ++j) {
    // The distance is taken from the previous image, not from the event's first, so an event can
    // run on for long. Indexes 4, 7, 11 give {4, 7} and {11}: 7 is within 4 + 3, 11 is past 7 + 3.
    // They are positions among all images, so pictures with other labels in between count, and
    // they must be ascending, as Tally leaves them. The test for j == 0 ensures that back() has an
    // event to return.
    if (j == 0 || indexes[j] > indexes[j - 1] + kEventPlaces) events.emplace_back();
    events.back().push_back(indexes[j]);
  }
  return events;
}

// Events among the images at indexes, by capture time: each image within
// 120 s after the previous timed one joins its event; each untimed image is
// an event of its own.
std::vector<std::vector<size_t>> TimeEvents(std::vector<size_t> indexes,
                                            const std::vector<ImageResult>& results) {
  // Untimed images sort before the timed ones, and stability keeps file order among them and among
  // equal times.
  std::stable_sort(indexes.begin(), indexes.end(), [&](size_t a, size_t b) {
    const ImageResult& x = results[a];
    const ImageResult& y = results[b];
    if (!y.has_time) return false;
    return !x.has_time || x.time < y.time;
  });
  std::vector<std::vector<size_t>> events;
  for (size_t j = 0; j < indexes.size(); ++j) {
    const ImageResult& r = results[indexes[j]];
    const ImageResult& previous = results[indexes[j > 0 ? j - 1 : 0]];
    // The gap runs from one image to the next: times of 0, 100 and 200 s make one event although
    // its ends lie more than 120 s apart. The first timed image after untimed ones starts its own
    // event, since the one before it has no time to compare.
    bool joins = j > 0 && r.has_time && previous.has_time && r.time - previous.time <= kEventGap;
    if (!joins) events.emplace_back();
    events.back().push_back(indexes[j]);
  }
  return events;
}

// The notes on unset clocks, images without capture time and unreadable
// images, each only when it applies.
void PrintNotes(std::ostream& out, const Summary& s) {
  if (!s.unset_clock.empty()) {
    std::string list;
    // At most five folders are named; the count printed with them covers the whole list.
    for (size_t j = 0; j < s.unset_clock.size() && j < 5; ++j) {
      if (j > 0) list += ", ";
      list += PrintableName(s.unset_clock[j]);
    }
    out << "\ncamera clock looks unset (times repeat) in " << s.unset_clock.size()
        << " folder(s), events there use file order: " << list << "\n";
  }
  if (s.untimed > 0) out << s.untimed << " images have no camera time (events use file order)\n";
  if (s.unreadable > 0) {
    out << s.unreadable << " images could not be read (see the error column)\n";
  }
}

}  // namespace

namespace summary_internal {

// One pass over the results, with files[i] belonging to results[i]. What it collects by index
// (image_folders, the species' images, the event groups) is what the later steps work from, so it
// has to run first.
Summary Tally(std::string_view root, const std::vector<std::string>& files,
              const std::vector<ImageResult>& results, const model::ModelDescription& model) {
  Summary s;
  s.root = std::string(root);
  s.model = model;
  s.images = static_cast<int64_t>(results.size());
  s.image_folders.reserve(results.size());
  for (size_t i = 0; i < results.size(); ++i) {
    const ImageResult& r = results[i];
    // Added for every image, unreadable ones included, so that image_folders can be indexed like
    // results.
    const std::string& folder = s.image_folders.emplace_back(base::FolderText(root, files[i]));
    s.folders.insert(folder);
    if (r.clip) s.clips++;
    // An unreadable image counts towards the images and folders but nothing further; even a
    // capture time it has is left out of the dates.
    if (!r.error.empty()) {
      s.unreadable++;
      continue;
    }
    // This comes before the test for empty, so pictures without an animal still widen the overall
    // dates.
    if (r.has_time) {
      Widen(s.earliest, s.latest, r.time);
    } else {
      s.untimed++;
    }
    if (r.label == "empty") {
      s.empty++;
      continue;
    }
    SpeciesTally& tally = s.species[r.label];
    tally.frames++;
    tally.folders.insert(folder);
    if (r.has_time) Widen(tally.first, tally.last, r.time);
    tally.images.push_back(i);
    // Indexes are added in ascending order, which PositionEvents relies on.
    s.event_groups[EventKey{folder, r.label}].push_back(i);
  }
  return s;
}

// Judges each folder's clock by how often its capture times repeat. Empty pictures count as
// evidence too, as the clock runs the same for them.
ClockTrust CheckClocks(Summary& s, const std::vector<ImageResult>& results) {
  struct Times {
    int64_t timed = 0;
    std::set<CaptureTime> distinct;
  };
  std::map<std::string, Times> per_folder;
  for (size_t i = 0; i < results.size(); ++i) {
    const ImageResult& r = results[i];
    if (!r.error.empty() || !r.has_time) continue;
    Times& f = per_folder[s.image_folders[i]];
    f.timed++;
    f.distinct.insert(r.time);
  }
  std::set<std::string> trusted;
  s.unset_clock.clear();
  for (const auto& [folder, f] : per_folder) {  // map order is byte order
    // Trusted when at least half of the timed images have a time of their own: of 10 images, 5
    // distinct times pass and 4 do not. A single timed image passes.
    if (2 * static_cast<int64_t>(f.distinct.size()) >= f.timed) {
      trusted.insert(folder);
    } else {
      s.unset_clock.push_back(folder);
    }
  }
  // The closure owns the set, so it stays usable after this function returns. A folder without any
  // timed readable image is in neither list: it is not trusted, and it is not reported as unset.
  return [trusted = std::move(trusted)](const std::string& folder) {
    return trusted.count(folder) > 0;
  };
}

// Starts by clearing what an earlier call left, so that calling it again does not add to old
// counts. The event groups must have been filled by Tally.
void CountEvents(Summary& s, const std::vector<ImageResult>& results, const ClockTrust& trusted) {
  for (auto& [label, tally] : s.species) tally.events = 0;
  s.events.clear();
  s.animals = 0;
  const bool detector = IsDetector(s.model);
  for (const auto& [key, indexes] : s.event_groups) {
    std::vector<std::vector<size_t>> events =
        trusted(key.folder) ? TimeEvents(indexes, results) : PositionEvents(indexes);
    s.species[key.label].events += static_cast<int64_t>(events.size());
    for (std::vector<size_t>& images : events) {
      Event e{key.folder, key.label, std::move(images)};
      if (detector && AnimalLabel(s.model, key.label)) {
        // The same animals may stand in several pictures of an event, so the largest count is
        // taken, not the sum: pictures with 2, 3 and 1 boxes give 3. The total then adds up the
        // events.
        for (size_t i : e.images) e.animals = std::max(e.animals, AnimalBoxes(s.model, results[i]));
        s.animals += e.animals;
      }
      s.events.push_back(std::move(e));
    }
  }
}

void RankBestImages(Summary& s, const std::vector<std::string>& files,
                    const std::vector<ImageResult>& results) {
  std::map<std::string, size_t> column;
  // Maps a label to its place in the probabilities, which follow the order of the model's classes.
  for (size_t k = 0; k < s.model.classes.size(); ++k) column[s.model.classes[k]] = k;
  const bool detector = IsDetector(s.model);
  for (auto& [label, tally] : s.species) {
    auto found = column.find(label);
    const bool animal = detector && label == "animal";
    if (found == column.end() && !animal)
      continue;  // a label the model does not name is not printed
    // found may be the end of the map when the label is the detector's "animal", so it is not read
    // then; score does not use k in that case.
    const size_t k = animal ? 0 : found->second;
    // A detector's animals score p_animal, 1 - p[0].
    auto score = [&](size_t i) {
      // Relies on a labelled image having its probabilities set.
      return animal ? 1.0f - (*results[i].probs)[0] : (*results[i].probs)[k];
    };
    // A copy is sorted, so that tally.images keeps its file order.
    std::vector<size_t> ranked = tally.images;
    // Highest first; a NaN score (possible when the model returns NaN)
    // sorts last, which keeps the order strict for std::sort.
    std::sort(ranked.begin(), ranked.end(), [&](size_t a, size_t b) {
      float x = score(a), y = score(b);
      // With y NaN, x goes first only if it is a number; with x alone NaN, the comparison below is
      // false. Two NaN scores count as equal.
      if (std::isnan(y)) return !std::isnan(x);
      return x > y;
    });
    tally.best.clear();
    for (size_t j = 0; j < ranked.size() && j < 3; ++j) {
      size_t i = ranked[j];
      // The path is shown relative to the root where that can be formed, and otherwise as it
      // stands in files.
      tally.best.push_back(
          BestImage{base::RelativeText(s.root, files[i]).value_or(files[i]), score(i), i});
    }
  }
}

void PrintSpeciesTable(std::ostream& out, const Summary& s) {
  out << "  " << PadRight("species", 7) << " " << PadLeft("events", 6) << " "
      << PadLeft("images", 7) << " " << PadLeft("folders", 7) << "  " << PadRight("dates", 23)
      << "  best images\n";
  // The first class is "empty" and gets no row. The model must have at least one class, or the
  // range would start past its end.
  std::vector<std::string> names(s.model.classes.begin() + 1, s.model.classes.end());
  if (IsDetector(s.model)) names.insert(names.begin(), "animal");
  for (const std::string& name : names) {
    auto it = s.species.find(name);
    // A class that no image was given is left out, not printed with zeros.
    if (it == s.species.end()) continue;
    const SpeciesTally& tally = it->second;
    std::string best;
    for (size_t j = 0; j < tally.best.size(); ++j) {
      if (j > 0) best += ", ";
      best +=
          PrintableName(tally.best[j].path) + " (" + base::FixedText(tally.best[j].score, 2) + ")";
    }
    // first and last are set together by Widen, so testing one is enough. A species with no timed
    // image has a blank here.
    std::string dates = tally.first ? Span(*tally.first, *tally.last) : "";
    out << "  " << PadRight(name, 7) << " " << PadLeft(tally.events, 6) << " "
        << PadLeft(tally.frames, 7) << " " << PadLeft(static_cast<int64_t>(tally.folders.size()), 7)
        << "  " << PadRight(dates, 23) << "  " << best << "\n";
  }
}

}  // namespace summary_internal

// The order of the steps matters: the clock check reads the folders found by Tally, the event
// count needs the verdict on the clocks, and the ranking reads the images gathered for each
// species.
Summary ComputeSummary(std::string_view root, const std::vector<std::string>& files,
                       const std::vector<ImageResult>& results,
                       const model::ModelDescription& model) {
  Summary s = summary_internal::Tally(root, files, results, model);
  ClockTrust trusted = summary_internal::CheckClocks(s, results);
  summary_internal::CountEvents(s, results, trusted);
  summary_internal::RankBestImages(s, files, results);
  return s;
}

void PrintSummary(std::ostream& out, const Summary& s,
                  std::optional<std::chrono::nanoseconds> elapsed, std::string_view csv_path) {
  std::string dates = s.earliest ? Span(*s.earliest, *s.latest) : "no camera times";
  out << "\nvelt " << s.model.version << "  " << PrintableName(s.root) << "\n";
  if (s.clips > 0) {
    // images includes the clips, so they are taken off before both numbers are shown.
    out << s.images - s.clips << " images and " << s.clips << " clips in " << s.folders.size()
        << " folders, " << dates;
  } else {
    out << s.images << " images in " << s.folders.size() << " folders, " << dates;
  }
  if (elapsed) {
    const double rate = base::PerSecond(s.images, *elapsed);
    out << ", " << FormatDuration(RoundToSecond(elapsed->count())) << " ("
        << base::FixedText(rate, 1) << " img/s)";
  }
  out << "\n";
  const bool detector = IsDetector(s.model);
  // For a classifier, whatever is readable and not empty counts as an animal: 100 images with 60
  // empty and 5 unreadable give 35.
  int64_t animal_images = s.images - s.empty - s.unreadable;
  int64_t animal_events = 0;
  if (detector) {
    // A detector can give labels that name no animal, and these are in species as well, so its
    // count is built from the animal labels alone.
    animal_images = 0;
    for (const auto& [label, tally] : s.species) {
      if (!AnimalLabel(s.model, label)) continue;
      animal_images += tally.frames;
      animal_events += tally.events;
    }
  }
  out << "animal in " << animal_images << " images, empty " << s.empty
      << " (animal = 1 - p_empty >= " << base::FixedText(s.model.threshold, 2) << ")\n\n";
  if (s.species.empty()) {
    out << "  no animals found\n";
  } else {
    summary_internal::PrintSpeciesTable(out, s);
  }
  if (detector && s.animals > 0) {  // a summary made again from a table knows no boxes
    out << "animals counted: " << s.animals << " in " << animal_events
        << " events (the most animal boxes in one picture of each)\n";
  }
  PrintNotes(out, s);
  if (s.clips_left_out > 0) out << s.clips_left_out << " video clips not classified (add -video)\n";
  out << "\nCSV: " << PrintableName(csv_path) << "\n";
  out << "Labels are a guide: check the animal images; 'other' covers birds, cats, pigs, people, "
         "stock and more.\n";
}

// Built from the constant that TimeEvents compares with, so the text follows when the gap is
// changed.
std::string EventGapText() { return std::to_string(kEventGap.count()) + " s"; }

std::string EventPlacesText() { return std::to_string(kEventPlaces); }

int64_t AnimalBoxes(const model::ModelDescription& model, const ImageResult& result) {
  // Besides giving classifiers a zero, this ensures that model.io is set before the loop reads it.
  if (!IsDetector(model)) return 0;
  int64_t n = 0;
  for (const model::Detection& d : result.boxes) {
    const std::vector<std::string>& categories = model.io->output.categories;
    // A negative category would turn into a very large number here, so the one bounds test below
    // covers both ends.
    const auto c = static_cast<size_t>(d.category);
    if (c < categories.size() && categories[c] == "animal" && d.confidence >= model.threshold) ++n;
  }
  return n;
}

}  // namespace velt::results
