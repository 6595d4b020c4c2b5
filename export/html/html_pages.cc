// The report's pages as HTML text.
#include "export/html/html_pages.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>

#include "base/number_text.h"
#include "export/html/html_text.h"
#include "export/html/svg_charts.h"
#include "results/time_format.h"

namespace velt::exporter {

namespace {

using Time = std::chrono::sys_seconds;

// Page writes this into the head of each page, so the report needs no separate style sheet. The
// box shown in place of a missing thumbnail has the width of the pictures around it, 232 pixels in
// a grid and 128 among the best images, and a fixed height, so that the layout holds without an
// image.
constexpr std::string_view kStyle =
    "body{font-family:system-ui,'Segoe UI',Roboto,'DejaVu Sans',sans-serif;margin:0;"
    "color:#1f2421;background:#f4f3ee}"
    "header{background:#2f4f3a;color:#fff;padding:10px 24px;display:flex;flex-wrap:wrap;"
    "align-items:baseline;gap:6px 20px}"
    "header a{color:#fff;text-decoration:none}header a:hover{text-decoration:underline}"
    "header .title{font-weight:600;font-size:17px}"
    "main{padding:12px 24px 32px;max-width:1280px}"
    "h1{font-size:24px;margin:10px 0 6px}"
    "h2{font-size:18px;margin:26px 0 10px;padding-bottom:4px;border-bottom:1px solid #cfcdc4}"
    "p{margin:6px 0}a{color:#245e8f}"
    "table{border-collapse:collapse;background:#fff;border:1px solid #dcdad2}"
    "th,td{padding:6px 10px;border-bottom:1px solid #e6e4dc;text-align:left;vertical-align:middle}"
    "th{background:#ebe9e1;font-weight:600}.n{text-align:right;font-variant-numeric:tabular-nums}"
    ".grid{display:flex;flex-wrap:wrap;gap:12px}"
    "figure{margin:0;background:#fff;border:1px solid #dcdad2;border-radius:6px;width:232px;"
    "overflow:hidden}"
    "figure img{display:block;width:232px;height:auto;background:#d9d7cf}"
    "figcaption{padding:6px 8px 8px;font-size:13px;line-height:1.4}"
    ".none{display:flex;align-items:center;justify-content:center;width:232px;height:155px;"
    "background:#d9d7cf;color:#555;font-size:13px}"
    ".best{display:flex;gap:8px}.best figure{width:128px}.best figure img{width:128px}"
    ".best .none{width:128px;height:85px}.best figcaption{padding:3px 6px;font-size:12px}"
    ".note{background:#fff4d1;border-left:4px solid #d9a400;padding:8px 12px;margin:8px 0}"
    ".muted{color:#5f6360}.file{overflow-wrap:break-word}"
    ".place{margin:0;padding:3px 6px 0;font-size:12px;line-height:1.35;overflow-wrap:break-word}"
    ".chart{display:block;width:100%;max-width:720px;height:auto;background:#fff;"
    "border:1px solid #dcdad2;margin:4px 0 12px}"
    "ul{padding-left:22px}li{margin:3px 0}";

std::string Fixed2(double v) { return base::FixedText(v, 2); }

// An image's time, and the camera clock's own reading where it was corrected.
std::string TimeText(const ReportImage& image) {
  // The result is HTML, not plain text, since the corrected case adds a span. Callers insert it
  // without escaping.
  std::string text = image.time ? results::FormatTime(*image.time) : "no camera time";
  if (image.recorded) {
    text +=
        " <span class=\"muted\">(camera clock " + results::FormatTime(*image.recorded) + ")</span>";
  }
  return text;
}

std::string DatesText(const std::optional<Time>& first, const std::optional<Time>& last) {
  // Either end missing gives "", which SpeciesPage tests to leave out the comma before the dates.
  if (!first || !last) return "";
  return results::FormatDate(*first) + " .. " + results::FormatDate(*last);
}

// Only 1 takes the singular, so 0 gives "0 images".
std::string Plural(int64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// "3 images", or "3 images and 2 clips" of 5 when 2 are clips.
std::string ImagesText(int64_t images, int64_t clips) {
  // images includes the clips, hence the subtraction. With clips alone, 2 of 2, the text is "0
  // images and 2 clips".
  if (clips == 0) return Plural(images, "image", "images");
  return Plural(images - clips, "image", "images") + " and " + Plural(clips, "clip", "clips");
}

// Escapes the address but not the text, which must already be HTML. Plain names go through
// HtmlEscape or PathHtml before they are passed here.
std::string Link(const std::string& url, const std::string& text_html) {
  return "<a href=\"" + HtmlEscape(url) + "\">" + text_html + "</a>";
}

// A path as page text: escaped, with a line break allowed after each "/"
// and "\\", which browsers do not break at by themselves, so that a long
// name breaks between its folders before it breaks inside one.
std::string PathHtml(const std::string& path) {
  std::string out;
  // Escaping comes first: done after the loop, it would turn the inserted break tags into visible
  // text.
  for (char c : HtmlEscape(path)) {
    out += c;
    if (c == '/' || c == '\\') out += "<wbr>";
  }
  return out;
}

// What the report is of: its title, else the card as typed.
const std::string& Title(const ReportInput& input) {
  // Returns a reference into input, so it holds only as long as input does.
  return input.title.empty() ? input.card : input.title;
}

// Whether the pages mark thumbnails: boxes and counts, or clips.
bool Marked(const ReportInput& input) { return input.counted || input.clips > 0; }

// The document around a page's body.
std::string Page(const ReportInput& input, const std::string& title, const std::string& body) {
  // title is plain text and is escaped here, while body is inserted as it stands and must be
  // finished HTML. The style for marks is added only to reports that can have any.
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
      HtmlEscape(title) + "</title>\n<style>" + std::string(kStyle) +
      (Marked(input) ? std::string(kMarksStyle) : std::string()) + "</style>\n</head>\n<body>\n";
  out += "<header><span class=\"title\">velt report: " + HtmlEscape(Title(input)) + "</span>" +
         Link("index.html", "Overview") + Link(kEmptyPageName, "Empty, most likely missed") +
         "</header>\n<main>\n" + body + "</main>\n</body>\n</html>\n";
  return out;
}

// "p_animal 0.97".
std::string AnimalText(const ReportImage& image) {
  return image.p_animal ? "p_animal " + Fixed2(*image.p_animal) : "";
}

// "deer 0.91 · fox 0.05": up to three classes of at least 0.01, most
// probable first.
std::string ClassesText(const ReportInput& input, const ReportImage& image) {
  std::vector<size_t> order;
  // Starts at 1, so class 0 is never listed. The index also picks the name, so input.classes must
  // be at least as long as p.
  for (size_t k = 1; k < image.p.size(); ++k) {
    if (image.p[k] >= 0.01f) order.push_back(k);
  }
  // Stable, so classes of equal probability stay in class order. Of 0.05, 0.91 and 0.004 the last
  // is already dropped, and the text lists 0.91 and then 0.05.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return image.p[a] > image.p[b]; });
  if (order.size() > 3) order.resize(3);
  std::string out;
  for (size_t k : order) {
    out +=
        (out.empty() ? "" : " \u00b7 ") + HtmlEscape(input.classes[k]) + " " + Fixed2(image.p[k]);
  }
  return out;
}

// The picture as a thumbnail linking to the original, or a grey box with
// the same link where no thumbnail could be made; its marks over it.
std::string Picture(const ReportImage& image) {
  // With no thumbnail the box takes the picture's place inside the same link, so the original can
  // still be opened. Its wording tells a clip from a picture.
  std::string inner =
      image.thumbnail_url.empty()
          ? std::string(image.clip ? "<span class=\"none\">clip: frame not decoded</span>"
                                   : "<span class=\"none\">no thumbnail</span>")
          : "<img src=\"" + HtmlEscape(image.thumbnail_url) + "\" alt=\"" + HtmlEscape(image.file) +
                "\" loading=\"lazy\">";
  // A count of 0 is passed on as no count at all.
  const std::optional<int64_t> animals =
      image.animals && *image.animals > 0 ? image.animals : std::nullopt;
  // Boxes are dropped when there is no thumbnail to lie over. The animal count and the clip are
  // handed over in either case.
  const std::string marks =
      MarksHtml(image.thumbnail_url.empty() ? std::vector<ReportBox>{} : image.boxes, animals,
                image.clip ? &*image.clip : nullptr);
  // The wrapper is added only where there are marks.
  if (!marks.empty()) inner = "<span class=\"shot\">" + inner + marks + "</span>";
  return "<a href=\"" + HtmlEscape(image.picture_url) + "\" title=\"" + HtmlEscape(image.file) +
         "\">" + inner + "</a>";
}

// A clip's lines under its picture: its frame, a link to it and its strip
// of p_animal; "" for a picture.
std::string ClipCaption(const ReportInput& input, const ReportImage& image) {
  // The text begins with its own line break, so callers can append it to any caption without
  // asking whether the image is a clip.
  if (!image.clip) return "";
  return "<br>" + Link(image.picture_url, "clip") + ", " + ClipFrameText(*image.clip) +
         PAnimalStrip("p_animal of the sampled frames of " + image.file, image.clip->frames,
                      image.clip->frame_p_animal, image.clip->best_frame, input.threshold);
}

// " · 2 animals" for an event whose animals were counted.
std::string EventAnimals(const ReportEvent& e) {
  // No value means the event was not counted and gives "", while a count of 0 would be shown as "0
  // animals".
  return e.animals ? " \u00b7 " + Plural(*e.animals, "animal", "animals") : "";
}

// The file's name within its folder: the text after the folder part.
std::string BaseName(const ReportImage& image) {
  // For the file "DCIM/a.jpg" in the folder "DCIM" it drops 4 + 1 characters and leaves "a.jpg".
  // The length test keeps substr within the text and never returns an empty name. It relies on the
  // file's path starting with its folder, which is not checked.
  if (image.folder == "." || image.file.size() <= image.folder.size() + 1) return image.file;
  return image.file.substr(image.folder.size() + 1);
}

// caption_html goes in unescaped, so callers escape the names they put into it.
std::string Figure(const ReportImage& image, const std::string& caption_html) {
  return "<figure>" + Picture(image) + "<figcaption>" + caption_html + "</figcaption></figure>\n";
}

bool ClockUnset(const ReportInput& input, const std::string& folder) {
  // A binary search, so input.unset_clock must be sorted in plain string order. In an unsorted
  // list some folders would be missed without any error.
  return std::binary_search(input.unset_clock.begin(), input.unset_clock.end(), folder);
}

std::string ClockNote(const std::string& folder) {
  return "<p class=\"note\">The camera clock of " + HtmlEscape(folder) +
         " looks unset (its times repeat): its events follow the file order, and its times are "
         "the camera's, not the time of day.</p>\n";
}

size_t FolderNumber(const ReportInput& input, const std::string& folder) {
  // Needs input.folders sorted and the folder present: an absent name would get the number of the
  // place where it would be inserted, and so link to another folder's page. Numbers start at 1 as
  // in ReportPages, so the second folder gets 2 and the page folder-2.html.
  return static_cast<size_t>(std::lower_bound(input.folders.begin(), input.folders.end(), folder) -
                             input.folders.begin()) +
         1;
}

std::string FolderLink(const ReportInput& input, const std::string& folder) {
  return Link(FolderPageName(FolderNumber(input, folder)), PathHtml(folder));
}

// The images labelled empty, highest p_animal first (table order among equals).
std::vector<size_t> EmptyByPAnimal(const ReportInput& input) {
  // Returns indexes into input.images. EmptyPage and ThumbnailImages both use this order, which is
  // what makes the thumbnails prepared the same ones the page shows.
  std::vector<size_t> out;
  for (size_t i = 0; i < input.images.size(); ++i) {
    // An image with an error is left out whatever its label says.
    if (input.images[i].error.empty() && input.images[i].label == "empty") out.push_back(i);
  }
  // A missing p_animal sorts as 0, behind the images that have a higher one.
  auto p = [&](size_t i) { return input.images[i].p_animal.value_or(0); };
  std::stable_sort(out.begin(), out.end(), [&](size_t a, size_t b) { return p(a) > p(b); });
  return out;
}

// The events of one label, by folder, each folder's in the order of its
// visits: by time where the clock is trusted (untimed ones last), by file
// order where it looks unset.
std::map<std::string, std::vector<const ReportEvent*>> EventsByFolder(const ReportInput& input,
                                                                      const std::string& label) {
  // The pointers refer to input.events and hold only while that vector lives unchanged. The map
  // puts the folders in name order, which is the order of the sections on a species page.
  std::map<std::string, std::vector<const ReportEvent*>> out;
  for (const ReportEvent& e : input.events) {
    if (e.label == label) out[e.folder].push_back(&e);
  }
  for (auto& [folder, events] : out) {
    // Decided once for the whole folder, so one sort never mixes the two orders, which would break
    // the consistent ordering std::sort needs.
    const bool by_time = !ClockUnset(input, folder);
    std::sort(events.begin(), events.end(), [&](const ReportEvent* a, const ReportEvent* b) {
      // Puts events with a start before those without. Starts of 10:00, none and 09:00 come out as
      // 09:00, 10:00, none.
      if (by_time && a->start.has_value() != b->start.has_value()) return a->start.has_value();
      if (by_time && a->start && *a->start != *b->start) return *a->start < *b->start;
      // Settles equal or missing starts, and is the whole order where the clock looks unset.
      // std::sort is not stable, so without it ties could come out in any order.
      return a->first < b->first;
    });
  }
  return out;
}

std::string SpeciesPage(const ReportInput& input, const ReportSpecies& s) {
  // The words for one and for many change together throughout the page, depending on whether the
  // report groups images into visits.
  const char* one = input.visits ? "visit" : "event";
  const char* many = input.visits ? "visits" : "events";
  // The totals come from the species record and are not counted again here, so they must agree
  // with the events listed below.
  std::string body = "<h1>" + HtmlEscape(s.label) + "</h1>\n<p>" + Plural(s.events, one, many) +
                     ", " + Plural(s.images, "image", "images") + " in " +
                     Plural(s.folders, "folder", "folders");
  const std::string dates = DatesText(s.first, s.last);
  if (!dates.empty()) body += ", " + dates;
  if (s.animals) body += ", " + Plural(*s.animals, "animal", "animals") + " counted";
  body += ". One picture per " + std::string(one) + ": the one most like " + HtmlEscape(s.label) +
          "; each opens the original.</p>\n";
  // The chart is drawn only for reports of visits, and events without a start are skipped, so its
  // sum can be lower than the number above.
  if (input.visits) {
    std::array<int64_t, 24> by_hour{};
    for (const ReportEvent& e : input.events) {
      if (e.label != s.label || !e.start) continue;
      const auto day = std::chrono::floor<std::chrono::days>(*e.start);
      // Flooring to the day leaves a remainder from 0 up to 24 hours, so the hour is a valid index
      // from 0 to 23, also for times before 1970.
      by_hour[std::chrono::hh_mm_ss(*e.start - day).hours().count()] += 1;
    }
    body += "<h2>Activity by hour of day</h2>\n" +
            HourChart("Visits of " + s.label + " by hour of day", by_hour);
  }
  for (const auto& [folder, events] : EventsByFolder(input, s.label)) {
    body += "<h2>" + FolderLink(input, folder) + " <span class=\"muted\">(" +
            Plural(static_cast<int64_t>(events.size()), one, many) + ")</span></h2>\n";
    if (ClockUnset(input, folder)) body += ClockNote(folder);
    body += "<div class=\"grid\">\n";
    for (const ReportEvent* e : events) {
      // best is an index into input.images, so the images must not be reordered after the events
      // were made.
      const ReportImage& image = input.images[e->best];
      body += Figure(image, "<b>" + TimeText(image) + "</b><br><span class=\"file\">" +
                                PathHtml(image.file) + "</span><br>" +
                                Plural(e->images, "image", "images") + EventAnimals(*e) +
                                " \u00b7 " + AnimalText(image) + "<br>" +
                                ClassesText(input, image) + ClipCaption(input, image));
    }
    body += "</div>\n";
  }
  return Page(input, s.label + " - velt report", body);
}

std::string EmptyPage(const ReportInput& input) {
  const std::vector<size_t> empty = EmptyByPAnimal(input);
  std::string body = "<h1>Empty, most likely missed</h1>\n<p>The " +
                     Plural(static_cast<int64_t>(empty.size()), "image", "images") +
                     " labelled empty (p_animal below " + Fixed2(input.threshold) +
                     "), the most likely animals first: check the first ones.</p>\n";
  // Returns before the grid so that a report without empty images gets no empty container.
  if (empty.empty()) return Page(input, "Empty, most likely missed - velt report", body);
  // The same limit as in ThumbnailImages, so no image is shown here as a picture that was not
  // asked for there.
  const size_t shown = std::min(empty.size(), kEmptyThumbnails);
  body += "<div class=\"grid\">\n";
  for (size_t n = 0; n < shown; ++n) {
    const ReportImage& image = input.images[empty[n]];
    body += Figure(image, "<b>" + AnimalText(image) + "</b> \u00b7 " + ClassesText(input, image) +
                              "<br>" + TimeText(image) + "<br><span class=\"file\">" +
                              PathHtml(image.file) + "</span>" + ClipCaption(input, image));
  }
  body += "</div>\n";
  if (shown < empty.size()) {
    body += "<h2>The other " + std::to_string(empty.size() - shown) +
            "</h2>\n<table>\n<tr><th class=\"n\">p_animal</th><th>picture</th><th>time</th></tr>\n";
    // Carries on where the grid stopped, so an empty image appears once, in one of the two places.
    // These rows are text links without a thumbnail.
    for (size_t n = shown; n < empty.size(); ++n) {
      const ReportImage& image = input.images[empty[n]];
      // Takes a missing p_animal as 0, as the sort did, so the column falls steadily down the
      // page.
      body += "<tr><td class=\"n\">" + Fixed2(image.p_animal.value_or(0)) +
              "</td><td class=\"file\">" + Link(image.picture_url, PathHtml(image.file)) +
              "</td><td>" + TimeText(image) + "</td></tr>\n";
    }
    body += "</table>\n";
  }
  return Page(input, "Empty, most likely missed - velt report", body);
}

std::string FolderPage(const ReportInput& input, const std::string& folder) {
  // The last three split the folder's images without overlap, so they add up to images. clips is
  // counted apart from them, since a clip also falls under one of the three.
  int64_t images = 0, clips = 0, animals = 0, empty = 0, unreadable = 0;
  for (const ReportImage& image : input.images) {
    if (image.folder != folder) continue;
    ++images;
    if (image.clip) ++clips;
    // Asked before the label, so an image that could not be read counts as neither empty nor
    // animal.
    if (!image.error.empty()) {
      ++unreadable;
    } else if (image.label == "empty") {
      ++empty;
    } else {
      ++animals;
    }
  }
  std::array<int64_t, 24> by_hour{};
  std::vector<DayCount> by_day;
  std::map<std::string, std::pair<int64_t, int64_t>> per_label;  // events, images
  std::map<std::string, int64_t> label_animals;                  // where counted
  int64_t events = 0, untimed_events = 0, counted = 0;
  for (const ReportEvent& e : input.events) {
    if (e.folder != folder) continue;
    ++events;
    per_label[e.label].first += 1;
    per_label[e.label].second += e.images;
    // An entry is made only for labels with a counted event, which lets the table leave a cell
    // blank where nothing was counted instead of showing 0.
    if (e.animals) {
      label_animals[e.label] += *e.animals;
      counted += *e.animals;
    }
    // The event is already in the totals and in its species row by now; only the charts go without
    // it.
    if (!e.start) {
      ++untimed_events;
      continue;
    }
    const auto day = std::chrono::floor<std::chrono::days>(*e.start);
    by_hour[std::chrono::hh_mm_ss(*e.start - day).hours().count()] += 1;
    // Adds one entry per event, so a day with three events is in the list three times, in the
    // order of input.events.
    by_day.push_back({day, 1});
  }

  std::string body = "<h1>" + HtmlEscape(folder) + "</h1>\n<p>" + ImagesText(images, clips) +
                     ": animal in " + std::to_string(animals) + ", empty " + std::to_string(empty);
  if (unreadable > 0) body += ", " + std::to_string(unreadable) + " could not be read";
  body += "; " + Plural(events, "event", "events");
  if (input.counted) body += ", " + Plural(counted, "animal", "animals") + " counted";
  body += ".</p>\n";
  if (ClockUnset(input, folder)) body += ClockNote(folder);

  body += "<h2>Events by hour of day</h2>\n";
  // Asked before by_day, because a folder with an unset clock can still have start times that fill
  // the arrays above.
  if (ClockUnset(input, folder)) {
    // Times that repeat are no times of day, nor dates: no chart of them.
    body +=
        "<p class=\"muted\">Not charted: the camera clock looks unset, so its times are neither "
        "hours of the day nor dates.</p>\n";
  } else if (by_day.empty()) {
    body += "<p class=\"muted\">No event has a camera time.</p>\n";
  } else {
    body += HourChart("Events by hour of day in " + folder, by_hour);
    body += "<h2>Events per day</h2>\n" + DayChart("Events per day in " + folder, by_day);
    // Explains why the charts add up to less than the events in the first paragraph.
    if (untimed_events > 0) {
      body += "<p class=\"muted\">" + Plural(untimed_events, "event has", "events have") +
              " no camera time and " + (untimed_events == 1 ? "is" : "are") +
              " not in the charts.</p>\n";
    }
  }

  // Not all folders need an entry. find tells a missing one apart, and the section is then left
  // out instead of showing an empty chart.
  if (auto w = input.working_days.find(folder); w != input.working_days.end()) {
    body += "<h2>Working days of its camera</h2>\n" +
            DayChart("Working days of the camera of " + folder, w->second);
  }

  body += "<h2>Species</h2>\n";
  if (per_label.empty()) {
    body += "<p>No animals found.</p>\n";
  } else {
    body += "<table>\n<tr><th>species</th><th class=\"n\">events</th><th class=\"n\">images</th>" +
            std::string(input.counted ? "<th class=\"n\">animals</th>" : "") + "</tr>\n";
    // Walks the report's species rather than per_label, to keep their order and to get the class
    // index that the page name needs. Species without an event in this folder are passed over.
    for (const ReportSpecies& s : input.species) {
      auto it = per_label.find(s.label);
      if (it == per_label.end()) continue;
      body += "<tr><td>" + Link(SpeciesPageName(s.class_index, s.label), HtmlEscape(s.label)) +
              "</td><td class=\"n\">" + std::to_string(it->second.first) + "</td><td class=\"n\">" +
              std::to_string(it->second.second) + "</td>";
      // The cell is written whenever the header has the column, blank if need be, so that the rows
      // keep the same number of cells.
      if (input.counted) {
        auto a = label_animals.find(s.label);
        body += "<td class=\"n\">" + (a == label_animals.end() ? "" : std::to_string(a->second)) +
                "</td>";
      }
      body += "</tr>\n";
    }
    body += "</table>\n";
  }
  return Page(input, folder + " - velt report", body);
}

std::string IndexPage(const ReportInput& input) {
  const int64_t total = static_cast<int64_t>(input.images.size());
  const std::string dates =
      input.earliest ? DatesText(input.earliest, input.latest) : "no camera times";
  std::string body = "<h1>" + HtmlEscape(Title(input)) + "</h1>\n";
  // Images neither empty nor unreadable count as having an animal: with 100 in all, 60 empty and 5
  // unreadable, the text says 35. Clips are part of the total.
  body += "<p>" + ImagesText(total, input.clips) + " in " +
          Plural(static_cast<int64_t>(input.folders.size()), "folder", "folders") + ", " + dates +
          "</p>\n<p>animal in " + std::to_string(total - input.empty - input.unreadable) +
          " images, empty " + std::to_string(input.empty) +
          " (animal = 1 - p_empty &gt;= " + Fixed2(input.threshold) + ")";
  if (!input.model_name.empty()) body += ", model " + HtmlEscape(input.model_name);
  body += "</p>\n";
  if (input.counted) {
    // The lambda returns the optional itself, which tests as whether a value is there. An event
    // counted as 0 animals is therefore included.
    const int64_t counted_events = std::count_if(input.events.begin(), input.events.end(),
                                                 [](const ReportEvent& e) { return e.animals; });
    body += "<p>animals counted: " + std::to_string(input.animals) + " in " +
            Plural(counted_events, input.visits ? "visit" : "event",
                   input.visits ? "visits" : "events") +
            " (the most animal boxes in one picture of each)</p>\n";
  }

  body += "<h2>Species</h2>\n";
  if (input.species.empty()) {
    body += "<p>No animals found.</p>\n";
  } else {
    body += "<table>\n<tr><th>species</th><th class=\"n\">events</th><th class=\"n\">images</th>" +
            std::string(input.counted ? "<th class=\"n\">animals</th>" : "") +
            "<th class=\"n\">folders</th><th>dates</th><th>best images</th></tr>\n";
    for (const ReportSpecies& s : input.species) {
      body += "<tr><td>" + Link(SpeciesPageName(s.class_index, s.label), HtmlEscape(s.label)) +
              "</td><td class=\"n\">" + std::to_string(s.events) + "</td><td class=\"n\">" +
              std::to_string(s.images) + "</td>";
      if (input.counted) {
        body += "<td class=\"n\">" + (s.animals ? std::to_string(*s.animals) : "") + "</td>";
      }
      body += "<td class=\"n\">" + std::to_string(s.folders) + "</td><td>" +
              DatesText(s.first, s.last) + "</td><td><div class=\"best\">";
      // best holds indexes into input.images. ThumbnailImages collects the same ones, so their
      // thumbnails are asked for before the pages link to them.
      for (size_t i : s.best) {
        const ReportImage& image = input.images[i];
        // Where the picture is: its camera folder (to that folder's page)
        // and its file (to the picture), then its probability.
        body += "<figure>" + Picture(image) + "<p class=\"place\">" +
                FolderLink(input, image.folder) + "<br><span class=\"file\">" +
                Link(image.picture_url, PathHtml(BaseName(image))) + "</span></p><figcaption>" +
                Fixed2(LabelScore(image, s.class_index)) + "</figcaption></figure>\n";
      }
      body += "</div></td></tr>\n";
    }
    body += "</table>\n";
  }

  // Gathered apart from the body so that the heading and the list appear only if there is a note.
  std::string notes;
  if (!input.unset_clock.empty()) {
    notes += "<li>camera clock looks unset (times repeat) in " +
             Plural(static_cast<int64_t>(input.unset_clock.size()), "folder", "folders") +
             ", events there use file order: ";
    for (size_t n = 0; n < input.unset_clock.size(); ++n) {
      notes += (n ? ", " : "") + FolderLink(input, input.unset_clock[n]);
    }
    notes += "</li>\n";
  }
  if (input.untimed > 0) {
    notes += "<li>" + Plural(input.untimed, "image has", "images have") +
             " no camera time (events use file order)</li>\n";
  }
  if (input.unreadable > 0) {
    // Opens a list inside this item. Both are closed after the loop, so the item may not end
    // earlier.
    notes += "<li>" + Plural(input.unreadable, "image", "images") + " could not be read:<ul>\n";
    for (const ReportImage& image : input.images) {
      if (image.error.empty()) continue;
      notes += "<li><span class=\"file\">" + Link(image.picture_url, PathHtml(image.file)) +
               "</span>: " + HtmlEscape(image.error) + "</li>\n";
    }
    notes += "</ul></li>\n";
  }
  if (!notes.empty()) body += "<h2>Notes</h2>\n<ul>\n" + notes + "</ul>\n";

  const int64_t empty_count = input.empty;
  body +=
      "<h2>Empty, most likely missed</h2>\n<p>" +
      Link(kEmptyPageName, "The " + Plural(empty_count, "image", "images") + " labelled empty") +
      ", the most likely animals first.</p>\n";

  body +=
      "<h2>Camera folders</h2>\n<table>\n<tr><th>folder</th><th class=\"n\">images</th>"
      "<th class=\"n\">events</th><th>camera clock</th></tr>\n";
  // The pair is the other way round than in FolderPage: here images come first and events second.
  std::map<std::string, std::pair<int64_t, int64_t>> counts;  // images, events
  for (const ReportImage& image : input.images) counts[image.folder].first += 1;
  for (const ReportEvent& e : input.events) counts[e.folder].second += 1;
  // The rows follow input.folders, whose positions also number the folder pages. A folder without
  // images or events still gets a row, since looking it up in counts creates a pair of zeros.
  for (const std::string& folder : input.folders) {
    body += "<tr><td class=\"file\">" + FolderLink(input, folder) + "</td><td class=\"n\">" +
            std::to_string(counts[folder].first) + "</td><td class=\"n\">" +
            std::to_string(counts[folder].second) + "</td><td>" +
            (ClockUnset(input, folder) ? "looks unset" : "") + "</td></tr>\n";
  }
  body += "</table>\n";
  return Page(input, Title(input) + " - velt report", body);
}

}  // namespace

// Falls back to p_animal when the image has no probability for that class, for instance when p is
// empty, and to 0 when that is missing too. The length test keeps the index within p.
float LabelScore(const ReportImage& image, size_t class_index) {
  if (class_index < image.p.size()) return image.p[class_index];
  return image.p_animal.value_or(0);
}

// "Red fox" as class 3 gives species-3-red-fox.html. The class index keeps names apart when two
// labels shorten to the same text. Links and ReportPages both build the name here, so a change
// reaches both.
std::string SpeciesPageName(size_t class_index, const std::string& label) {
  std::string slug;
  for (char c : label) {
    // Works in bytes, so the limit is 40 bytes, and a letter of two bytes in UTF-8 turns into two
    // hyphens.
    if (slug.size() == 40) break;
    // isalnum is undefined for negative values, which a plain char may hold for bytes from 0x80
    // up. The test against 0x80 then keeps only ASCII letters and digits, whatever the locale.
    const auto u = static_cast<unsigned char>(c);
    slug += std::isalnum(u) && u < 0x80 ? static_cast<char>(std::tolower(u)) : '-';
  }
  return "species-" + std::to_string(class_index) + "-" + slug + ".html";
}

// Takes the number counted from 1 that FolderNumber gives. Using a number keeps slashes and other
// characters of the folder's path out of the file name.
std::string FolderPageName(size_t folder_number) {
  return "folder-" + std::to_string(folder_number) + ".html";
}

std::vector<size_t> ThumbnailImages(const ReportInput& input) {
  // A set, because one image can be the best of an event and of a species at once. It is then
  // listed a single time, and the result is in ascending order of index.
  std::set<size_t> wanted;
  for (const ReportEvent& e : input.events) wanted.insert(e.best);
  for (const ReportSpecies& s : input.species) wanted.insert(s.best.begin(), s.best.end());
  std::vector<size_t> empty = EmptyByPAnimal(input);
  // Cuts to the number EmptyPage shows as pictures; the images after it appear there only as text.
  if (empty.size() > kEmptyThumbnails) empty.resize(kEmptyThumbnails);
  wanted.insert(empty.begin(), empty.end());
  return {wanted.begin(), wanted.end()};
}

// Builds all pages in memory and writes nothing. File names come from the same functions and
// constants as the links between the pages, so they have to match.
std::vector<ReportPage> ReportPages(const ReportInput& input) {
  std::vector<ReportPage> pages;
  pages.push_back({"index.html", IndexPage(input)});
  for (const ReportSpecies& s : input.species) {
    pages.push_back({SpeciesPageName(s.class_index, s.label), SpeciesPage(input, s)});
  }
  for (size_t n = 0; n < input.folders.size(); ++n) {
    // n + 1 must stay in step with FolderNumber, or the folder links would open the wrong page.
    pages.push_back({FolderPageName(n + 1), FolderPage(input, input.folders[n])});
  }
  pages.push_back({kEmptyPageName, EmptyPage(input)});
  return pages;
}

}  // namespace velt::exporter
