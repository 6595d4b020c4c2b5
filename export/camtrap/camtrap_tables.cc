// The Camtrap DP tables and datapackage.json of a run.
#include "export/camtrap/camtrap_tables.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <string_view>

#include "base/number_text.h"
#include "base/path_text.h"
#include "export/camtrap/datapackage_json.h"
#include "export/camtrap/record_builder.h"
#include "export/common/zoned_time.h"
#include "results/summary.h"
#include "results/time_format.h"

namespace velt::exporter {
namespace {

// The line terminators that "." in the standard's filePath pattern does
// not match: LF, CR, U+2028 and U+2029.
bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\n\r") != std::string_view::npos ||
         text.find("\u2028") != std::string_view::npos ||
         text.find("\u2029") != std::string_view::npos;
}

using std::chrono::sys_seconds;

const std::vector<std::string> kDeploymentColumns = {
    "deploymentID",     "locationID",        "locationName",
    "latitude",         "longitude",         "coordinateUncertainty",
    "deploymentStart",  "deploymentEnd",     "setupBy",
    "cameraID",         "cameraModel",       "cameraDelay",
    "cameraHeight",     "cameraDepth",       "cameraTilt",
    "cameraHeading",    "detectionDistance", "timestampIssues",
    "baitUse",          "featureType",       "habitat",
    "deploymentGroups", "deploymentTags",    "deploymentComments"};
const std::vector<std::string> kMediaColumns = {
    "mediaID",  "deploymentID",  "captureMethod", "timestamp", "filePath",     "filePublic",
    "fileName", "fileMediatype", "exifData",      "favorite",  "mediaComments"};
const std::vector<std::string> kObservationColumns = {"observationID",
                                                      "deploymentID",
                                                      "mediaID",
                                                      "eventID",
                                                      "eventStart",
                                                      "eventEnd",
                                                      "observationLevel",
                                                      "observationType",
                                                      "cameraSetupType",
                                                      "scientificName",
                                                      "count",
                                                      "lifeStage",
                                                      "sex",
                                                      "behavior",
                                                      "individualID",
                                                      "individualPositionRadius",
                                                      "individualPositionAngle",
                                                      "individualSpeed",
                                                      "bboxX",
                                                      "bboxY",
                                                      "bboxWidth",
                                                      "bboxHeight",
                                                      "classificationMethod",
                                                      "classifiedBy",
                                                      "classificationTimestamp",
                                                      "classificationProbability",
                                                      "observationTags",
                                                      "observationComments"};

std::string BaseName(std::string_view path) {
  size_t at = path.find_last_of("/\\");
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

// A probability as the run table writes it; empty when it is no number in
// [0, 1].
std::string Probability(float p) {
  if (!(p >= 0 && p <= 1)) return "";
  return base::FixedText(p, 4);
}

// RFC 3986: unreserved characters and "/" stay, other bytes become %XX; a
// "." next to another "." becomes %2E, so that no ".." is left.
std::string UrlPath(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = path[i];
    bool dots =
        c == '.' && ((i > 0 && path[i - 1] == '.') || (i + 1 < path.size() && path[i + 1] == '.'));
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
    if (plain && !dots) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string FilePath(const std::string& slashed, const PackageOptions& options) {
  if (!options.media_url.empty()) {
    std::string prefix = options.media_url;
    if (!prefix.ends_with('/')) prefix += '/';
    return prefix + UrlPath(slashed);
  }
  if (!options.media_root.empty()) {
    std::string root = options.media_root;
    while (root.ends_with('/')) root.pop_back();
    return root + "/" + slashed;
  }
  return slashed;
}

// The date of the export as a clock with that offset reads it.
std::string ExportDate(sys_seconds now, int offset_minutes) {
  return FormatReadingDate(now + std::chrono::minutes(offset_minutes));
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

// What an observation says about one image or event.
struct Verdict {
  std::string type;             // observationType
  std::string scientific_name;  // for animal and human
  std::string probability;      // classificationProbability
};

// A media row in the making.
struct MediaItem {
  size_t image = 0;
  ZonedTime time;
  std::string id;
  ZonedTime end;                              // time, or for a clip time + its duration rounded up
  const results::ClipResult* clip = nullptr;  // from the clip table, for a clip
};

// The mediatype of a clip by its extension (any letter case); "video/EXT"
// for another extension of letters and digits, else "video/unknown".
std::string ClipMediatype(std::string_view file) {
  const size_t dot = file.find_last_of('.');
  std::string ext(dot == std::string_view::npos ? "" : file.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == "mp4" || ext == "m4v") return "video/mp4";
  if (ext == "mov") return "video/quicktime";
  if (ext == "avi") return "video/x-msvideo";
  if (ext == "mkv") return "video/x-matroska";
  const bool plain = !ext.empty() && std::all_of(ext.begin(), ext.end(), [](unsigned char c) {
    return std::isalnum(c) != 0;
  });
  return plain ? "video/" + ext : "video/unknown";
}

// The longest clip length taken from a clip table: 30 years.
constexpr double kLongestClipSeconds = 30.0 * 365 * 24 * 3600;

// A cell of a box's coordinates: four decimals, as the box table has them.
std::string Coordinate(double v) { return base::FixedText(v, 4); }

struct EventItem {
  const CardEvent* event = nullptr;
  std::vector<const MediaItem*> media;  // kept members
  std::string id;
};

// Labels judged as observations: the verdict of each, and the scientific
// names used on the way.
class Judge {
 public:
  Judge(const CardRun& run, const TaxonNames& names) : run_(run), names_(names) {
    for (size_t k = 0; k < run.classes.size(); ++k) class_index_.emplace(run.classes[k], k);
  }

  // The probability of the image's label; nullopt when it was not classified.
  std::optional<float> LabelProbability(const CardImage& image) const {
    return ProbabilityOf(image, image.label);
  }

  // The image's probability of label ("empty" or a class, or a detector's
  // "animal"); nullopt when it was not classified.
  std::optional<float> ProbabilityOf(const CardImage& image, const std::string& label) const {
    if (!image.p || !image.error.empty()) return std::nullopt;
    if (run_.detector && label == "animal" && !image.p->empty()) return 1.0f - (*image.p)[0];
    auto k = class_index_.find(label);
    if (k == class_index_.end() || k->second >= image.p->size()) return std::nullopt;
    return (*image.p)[k->second];
  }

  // The verdict for the label of an image or event with the label's
  // probability p (nullopt: not classified) and that of "empty".
  Verdict For(const std::string& label, std::optional<float> p, float p_empty) {
    Verdict v;
    if (!p) {
      v.type = "unclassified";
      return v;
    }
    if (label == "empty") {
      v.type = "blank";
      v.probability = Probability(p_empty);
      return v;
    }
    v.probability = Probability(*p);
    if (!(*p >= run_.threshold)) {
      v.type = "unknown";
      return v;
    }
    if (run_.detector && label == "vehicle") {
      v.type = "vehicle";
      return v;
    }
    auto n = names_.find(label);
    if (run_.detector && label == "person") {
      v.type = "human";
      v.scientific_name = n == names_.end() ? "Homo sapiens" : n->second.scientific_name;
      taxa_.emplace(v.scientific_name, n == names_.end() ? nullptr : &n->second);
      return v;
    }
    v.scientific_name = n == names_.end() ? label : n->second.scientific_name;
    if (n == names_.end()) unnamed_.insert(label);
    taxa_.emplace(v.scientific_name, n == names_.end() ? nullptr : &n->second);
    v.type = v.scientific_name == "Homo sapiens" ? "human" : "animal";
    return v;
  }

  const std::set<std::string>& unnamed() const { return unnamed_; }
  const std::map<std::string, const Taxon*>& taxa() const { return taxa_; }

 private:
  const CardRun& run_;
  const TaxonNames& names_;
  std::map<std::string, size_t> class_index_;
  std::set<std::string> unnamed_;             // labels without a names row
  std::map<std::string, const Taxon*> taxa_;  // scientific name -> names row (nullptr: none)
};

// The media of one deployment, in time order, and its start and end.
struct DeploymentMedia {
  std::vector<MediaItem> media;
  int implausible = 0;  // capture times before 2000 or after the export date
  std::optional<ZonedTime> start, end;
};

// The package, one deployment after another.
class PackageBuilder {
 public:
  PackageBuilder(const CardRun& run, const ProjectFile& project, const TaxonNames& names,
                 const PackageOptions& options,
                 const std::map<std::string, const DeploymentSettings*>& by_folder)
      : run_(run), project_(project), options_(options), by_folder_(by_folder), judge_(run, names),
        classified_at_(FormatUtc(run.classified_at)),
        classified_by_(run.model_name.empty() ? "velt" : run.model_name),
        left_reason_(run.images.size()) {
    out_.deployments.push_back(kDeploymentColumns);
    out_.media.push_back(kMediaColumns);
    out_.observations.push_back(kObservationColumns);
  }

  // The deployment of folders (one camera: the folders of one deploymentID,
  // the first one's row d speaking for all; they agree on place and offset)
  // with its images (indexes into run.images), its media and their
  // observations; a deployment without dates puts its folders into
  // empty_folders.
  Result<> AddDeployment(const std::vector<std::string>& folders, const DeploymentSettings& d,
                         const std::vector<size_t>& images) {
    const std::string export_date = ExportDate(options_.now, d.offset_minutes);
    DeploymentMedia found = SelectMedia(folders, d, images, export_date);
    if (!found.start || !found.end) {
      out_.empty_folders.insert(out_.empty_folders.end(), folders.begin(), folders.end());
      return {};
    }
    if (Result<> r = AddDeploymentRecord(folders, d, found, export_date); !r) return r;
    extent_.Add(*found.start, *found.end, d.latitude_value, d.longitude_value);
    std::vector<EventItem> events = MediaEvents(folders, d, found.media);
    std::map<size_t, std::string> event_of;  // image -> eventID
    for (const EventItem& e : events) {
      for (const MediaItem* m : e.media) event_of[m->image] = e.id;
    }
    for (const MediaItem& m : found.media) {
      if (Result<> r = AddMediaRecord(d, m); !r) return r;
      auto e = event_of.find(m.image);
      if (Result<> r = AddMediaObservation(d, m, e == event_of.end() ? "" : e->second); !r)
        return r;
    }
    for (const EventItem& e : events) {
      if (Result<> r = AddEventObservation(d, e); !r) return r;
    }
    return {};
  }

  // The package of the deployments added. Fails when there are none.
  Result<CamtrapPackage> Finish() {
    for (size_t i = 0; i < run_.images.size(); ++i) {
      if (!left_reason_[i].empty())
        out_.left_out.push_back(LeftOutImage{run_.images[i].file, left_reason_[i]});
    }
    out_.unnamed_labels.assign(judge_.unnamed().begin(), judge_.unnamed().end());
    if (!extent_.any) {
      return Fail(
          "no image has a capture time, and no deployment has a start and an end: a "
          "package needs one");
    }
    PackageFacts facts{classified_by_, run_.threshold, out_.event_observations > 0,
                       extent_,        judge_.taxa(),  options_.now,
                       run_.visit_gap};
    facts.boxes = boxes_written_;
    out_.datapackage = DatapackageJson(project_, facts);
    return std::move(out_);
  }

 private:
  // The images of a deployment that become media, in time order (then by
  // file name); the others get their reason in left_reason_. Each image is
  // held to its own folder's start and end; the deployment's are the
  // earliest given start and the latest given end when all its folders give
  // both (for one folder: what it gives), else its media's.
  DeploymentMedia SelectMedia(const std::vector<std::string>& folders, const DeploymentSettings& d,
                              const std::vector<size_t>& images, const std::string& export_date) {
    DeploymentMedia found;
    for (size_t i : images) {
      const CardImage& image = run_.images[i];
      if (!image.time) {
        left_reason_[i] = "no capture time";
        continue;
      }
      std::string date = FormatReadingDate(*image.time);
      if (date < "2000-01-01" || date > export_date) ++found.implausible;
      ZonedTime t{*image.time, d.offset_minutes};
      const DeploymentSettings& own = *by_folder_.at(image.folder);
      if (own.start && t.Instant() < own.start->Instant()) {
        left_reason_[i] = "taken before the deployment's start, " + FormatZoned(*own.start);
      } else if (own.end && t.Instant() > own.end->Instant()) {
        left_reason_[i] = "taken after the deployment's end, " + FormatZoned(*own.end);
      } else if (!IsPackagePath(FilePath(base::ForwardSlashed(image.file), options_))) {
        left_reason_[i] =
            "its path cannot be a filePath (no \"..\", no leading \".\", \"/\" or \"~\")";
      } else if (HasLineBreak(image.file)) {
        left_reason_[i] = "its path holds a line break, which a filePath cannot";
      } else {
        MediaItem m{i, t, base::ForwardSlashed(image.file), t, nullptr};
        if (auto c = run_.clips.find(i); c != run_.clips.end()) {
          m.clip = &c->second;
          // No clip lasts 30 years: a larger length in a hand-made table
          // is cut there rather than overflowing the time.
          const double seconds = std::min(std::ceil(m.clip->duration), kLongestClipSeconds);
          m.end.reading += std::chrono::seconds(static_cast<int64_t>(seconds));
        }
        found.media.push_back(std::move(m));
      }
    }
    std::stable_sort(
        found.media.begin(), found.media.end(), [&](const MediaItem& a, const MediaItem& b) {
          if (a.time.Instant() != b.time.Instant()) return a.time.Instant() < b.time.Instant();
          return BaseName(run_.images[a.image].file) < BaseName(run_.images[b.image].file);
        });
    found.start = d.start;
    found.end = d.end;
    for (size_t k = 0; folders.size() > 1 && k < folders.size(); ++k) {
      const DeploymentSettings& other = *by_folder_.at(folders[k]);
      if (!other.start || !other.end) {
        found.start = found.end = std::nullopt;
        break;
      }
      if (other.start->Instant() < found.start->Instant()) found.start = other.start;
      if (other.end->Instant() > found.end->Instant()) found.end = other.end;
    }
    if (!found.media.empty()) {
      if (!found.start) found.start = found.media.front().time;
      if (!found.end) {
        found.end = found.media.back().end;
        for (const MediaItem& m : found.media) {
          if (m.end.Instant() > found.end->Instant()) found.end = m.end;
        }
      }
    }
    return found;
  }

  Result<> AddDeploymentRecord(const std::vector<std::string>& folders, const DeploymentSettings& d,
                               const DeploymentMedia& found, const std::string& export_date) {
    const std::string& folder = folders.front();
    RecordBuilder record(kDeploymentColumns);
    for (const auto& [column, value] : d.columns) record.Set(column, value);
    record.Set("deploymentID", d.deployment_id);
    if (!d.columns.contains("locationName"))
      record.Set("locationName", DefaultDeploymentId(folder));
    record.Set("latitude", d.latitude);
    record.Set("longitude", d.longitude);
    record.Set("deploymentStart", FormatZoned(*found.start));
    record.Set("deploymentEnd", FormatZoned(*found.end));
    std::vector<std::string> notes;
    auto comment = d.columns.find("deploymentComments");
    if (comment != d.columns.end()) notes.push_back(comment->second);
    bool issues =
        d.columns.contains("timestampIssues") && d.columns.at("timestampIssues") == "true";
    if (std::any_of(folders.begin(), folders.end(),
                    [&](const std::string& f) { return run_.unset_clock.contains(f); })) {
      issues = true;
      notes.push_back("velt: the camera clock looks unset (its capture times repeat)");
    }
    if (found.implausible > 0) {
      issues = true;
      notes.push_back("velt: " + std::to_string(found.implausible) +
                      (found.implausible == 1 ? " capture time lies" : " capture times lie") +
                      " before 2000 or after the export date " + export_date);
    }
    record.Set("timestampIssues", issues ? "true" : "false");
    record.Set("deploymentComments", Join(notes, "; "));
    return Append(out_.deployments, record);
  }

  // The events of the folders with media, numbered by their first time,
  // then label.
  std::vector<EventItem> MediaEvents(const std::vector<std::string>& folders,
                                     const DeploymentSettings& d,
                                     const std::vector<MediaItem>& media) const {
    std::map<size_t, const MediaItem*> item_of;
    for (const MediaItem& m : media) item_of[m.image] = &m;
    std::vector<EventItem> events;
    for (const CardEvent& e : run_.events) {
      if (std::find(folders.begin(), folders.end(), e.folder) == folders.end()) continue;
      EventItem item{&e, {}, ""};
      for (size_t i : e.images) {
        auto m = item_of.find(i);
        if (m != item_of.end()) item.media.push_back(m->second);
      }
      if (item.media.empty()) continue;
      std::stable_sort(item.media.begin(), item.media.end(),
                       [](const MediaItem* a, const MediaItem* b) {
                         return a->time.Instant() < b->time.Instant();
                       });
      events.push_back(std::move(item));
    }
    std::stable_sort(events.begin(), events.end(), [](const EventItem& a, const EventItem& b) {
      if (a.media.front()->time.Instant() != b.media.front()->time.Instant()) {
        return a.media.front()->time.Instant() < b.media.front()->time.Instant();
      }
      return a.event->label < b.event->label;
    });
    for (size_t k = 0; k < events.size(); ++k) {
      events[k].id = d.deployment_id + "_event" + std::to_string(k + 1);
    }
    return events;
  }

  Result<> AddMediaRecord(const DeploymentSettings& d, const MediaItem& m) {
    RecordBuilder record(kMediaColumns);
    record.Set("mediaID", m.id);
    record.Set("deploymentID", d.deployment_id);
    record.Set("captureMethod",
               project_.capture_methods.size() == 1 ? project_.capture_methods[0] : "");
    record.Set("timestamp", FormatZoned(m.time));
    record.Set("filePath", FilePath(m.id, options_));
    record.Set("filePublic", project_.file_public ? "true" : "false");
    record.Set("fileName", BaseName(run_.images[m.image].file));
    record.Set("fileMediatype",
               m.clip ? ClipMediatype(run_.images[m.image].file) : std::string("image/jpeg"));
    if (m.image < run_.recorded.size() && run_.recorded[m.image]) {
      record.Set("mediaComments",
                 "camera clock read " + results::FormatTime(*run_.recorded[m.image]));
    }
    return Append(out_.media, record);
  }

  // The boxes of an image at or above the threshold, in box order; empty
  // when there are none or its table has no box table.
  std::vector<const model::Detection*> ShownBoxes(size_t image) const {
    std::vector<const model::Detection*> shown;
    if (image >= run_.boxes.size() || !run_.boxes[image]) return shown;
    for (const model::Detection& b : *run_.boxes[image]) {
      if (b.confidence >= run_.threshold) shown.push_back(&b);
    }
    return shown;
  }

  std::string CategoryName(const model::Detection& b) const {
    const auto c = static_cast<size_t>(b.category);
    return c < run_.categories.size() ? run_.categories[c] : std::string();
  }

  std::string BoxLabel(const model::Detection& b) const {
    return b.species.empty() ? CategoryName(b) : b.species;
  }

  // The media-level observations of a media row: one per box shown, else
  // one of the image; event_id empty when the image is in no event.
  Result<> AddMediaObservation(const DeploymentSettings& d, const MediaItem& m,
                               const std::string& event_id) {
    const std::vector<const model::Detection*> boxes = ShownBoxes(m.image);
    for (size_t k = 0; k < boxes.size(); ++k) {
      if (Result<> r = AddBoxObservation(d, m, event_id, *boxes[k], k + 1); !r) return r;
    }
    if (!boxes.empty()) {
      boxes_written_ = true;
      return {};
    }
    const CardImage& image = run_.images[m.image];
    const float p_empty = image.p && !image.p->empty() ? (*image.p)[0] : 0;
    const Verdict v = judge_.For(image.label, judge_.LabelProbability(image), p_empty);
    RecordBuilder record(kObservationColumns);
    record.Set("observationID", m.id + "_1");
    record.Set("deploymentID", d.deployment_id);
    record.Set("mediaID", m.id);
    record.Set("eventID", event_id);
    record.Set("eventStart", FormatZoned(m.time));
    record.Set("eventEnd", FormatZoned(m.end));
    record.Set("observationLevel", "media");
    if (v.type == "unclassified") record.Set("observationComments", image.error);
    SetVerdict(record, v, "label:" + image.label + "|p_animal:" + Probability(1.0f - p_empty));
    return Append(out_.observations, record);
  }

  // The observation of box b, the n-th shown of media row m.
  Result<> AddBoxObservation(const DeploymentSettings& d, const MediaItem& m,
                             const std::string& event_id, const model::Detection& b, size_t n) {
    Verdict v = judge_.For(BoxLabel(b), b.confidence, 0);
    if (!b.species.empty()) v.probability = Probability(b.species_confidence);
    ZonedTime start = m.time;
    ZonedTime end = m.end;
    if (m.clip && b.frame >= 0 && m.clip->frame_rate > 0) {
      // Within the clip: a frame past its end is at its end.
      const auto span = static_cast<double>((m.end.reading - m.time.reading).count());
      const double at =
          std::min(std::floor(static_cast<double>(b.frame) / m.clip->frame_rate), span);
      start.reading += std::chrono::seconds(static_cast<int64_t>(at));
      end = start;
    }
    RecordBuilder record(kObservationColumns);
    record.Set("observationID", m.id + "_" + std::to_string(n));
    record.Set("deploymentID", d.deployment_id);
    record.Set("mediaID", m.id);
    record.Set("eventID", event_id);
    record.Set("eventStart", FormatZoned(start));
    record.Set("eventEnd", FormatZoned(end));
    record.Set("observationLevel", "media");
    record.Set("count", "1");
    const std::string w = Coordinate(b.w), h = Coordinate(b.h);
    if (w != "0.0000" && h != "0.0000") {
      record.Set("bboxX", Coordinate(b.x));
      record.Set("bboxY", Coordinate(b.y));
      record.Set("bboxWidth", w);
      record.Set("bboxHeight", h);
    }
    std::string tags = "category:" + CategoryName(b) + "|confidence:" + Probability(b.confidence);
    if (m.clip && b.frame >= 0) tags += "|frame:" + std::to_string(b.frame);
    SetVerdict(record, v, std::move(tags));
    return Append(out_.observations, record);
  }

  // The count of label in the event: the most boxes of that label shown in
  // one of its media; nullopt when none of them has boxes to count.
  std::optional<int64_t> EventCount(const EventItem& e, const std::string& label) const {
    std::optional<int64_t> most;
    for (const MediaItem* m : e.media) {
      if (m->image >= run_.boxes.size() || !run_.boxes[m->image]) continue;
      int64_t n = 0;
      for (const model::Detection* b : ShownBoxes(m->image)) {
        if (label == "animal" ? CategoryName(*b) == "animal" : BoxLabel(*b) == label) ++n;
      }
      most = std::max(most.value_or(0), n);
    }
    return most;
  }

  // The event-level observations: the label of the event, and of a visit
  // each further label ("EVENT_2", ...), each with the best probability of
  // that label among its media.
  Result<> AddEventObservation(const DeploymentSettings& d, const EventItem& e) {
    std::vector<std::string> labels{e.event->label};
    const auto index = static_cast<size_t>(e.event - run_.events.data());
    if (index < run_.event_also.size()) {
      labels.insert(labels.end(), run_.event_also[index].begin(), run_.event_also[index].end());
    }
    for (size_t n = 0; n < labels.size(); ++n) {
      std::optional<float> best;
      for (const MediaItem* m : e.media) {
        std::optional<float> p = judge_.ProbabilityOf(run_.images[m->image], labels[n]);
        if (p && (!best || *p > *best)) best = p;
      }
      const Verdict v = judge_.For(labels[n], best, best.value_or(0));
      RecordBuilder record(kObservationColumns);
      record.Set("observationID", n == 0 ? e.id : e.id + "_" + std::to_string(n + 1));
      record.Set("deploymentID", d.deployment_id);
      record.Set("eventID", e.id);
      record.Set("eventStart", FormatZoned(e.media.front()->time));
      const MediaItem* last = e.media.back();
      for (const MediaItem* m : e.media) {
        if (m->end.Instant() > last->end.Instant()) last = m;
      }
      record.Set("eventEnd", FormatZoned(last->end));
      record.Set("observationLevel", "event");
      if (std::optional<int64_t> count = EventCount(e, labels[n]); count && *count > 0) {
        record.Set("count", std::to_string(*count));
      }
      SetVerdict(record, v, "label:" + labels[n]);
      ++out_.event_observations;
      if (Result<> r = Append(out_.observations, record); !r) return r;
    }
    return {};
  }

  // The cells of an observation that say what it shows and, unless it is
  // unclassified, who classified it how (with tags).
  void SetVerdict(RecordBuilder& record, const Verdict& v, std::string tags) const {
    record.Set("observationType", v.type);
    record.Set("scientificName", v.scientific_name);
    if (v.type == "unclassified") return;
    record.Set("classificationMethod", "machine");
    record.Set("classifiedBy", classified_by_);
    record.Set("classificationTimestamp", classified_at_);
    record.Set("classificationProbability", v.probability);
    record.Set("observationTags", std::move(tags));
  }

  static Result<> Append(CsvRecords& table, RecordBuilder& record) {
    Result<std::vector<std::string>> cells = record.Build();
    if (!cells) return std::unexpected(cells.error());
    table.push_back(*cells);
    return {};
  }

  const CardRun& run_;
  const ProjectFile& project_;
  const PackageOptions& options_;
  const std::map<std::string, const DeploymentSettings*>& by_folder_;
  Judge judge_;
  const std::string classified_at_;
  const std::string classified_by_;
  std::vector<std::string> left_reason_;  // per image of run_; empty for media
  DeploymentExtent extent_;
  bool boxes_written_ = false;  // some media-level observations are boxes
  CamtrapPackage out_;
};

}  // namespace

bool IsPackagePath(std::string_view text) {
  return !text.empty() && text[0] != '.' && text[0] != '/' && text[0] != '~' &&
         text.find("..") == std::string_view::npos;
}

Result<CamtrapPackage> BuildCamtrapPackage(const CardRun& run, const DeploymentsFile& deployments,
                                           const ProjectFile& project, const TaxonNames& names,
                                           const PackageOptions& options) {
  std::map<std::string, const DeploymentSettings*> by_folder;
  for (const DeploymentSettings& d : deployments.rows) by_folder[d.folder] = &d;
  // Deployments in the order the run first names one of their folders;
  // the folders of one deploymentID are one camera.
  std::vector<std::string> ids;
  std::map<std::string, std::vector<size_t>> images_of;        // by deploymentID
  std::map<std::string, std::vector<std::string>> folders_of;  // by deploymentID
  for (size_t i = 0; i < run.images.size(); ++i) {
    const std::string& folder = run.images[i].folder;
    const std::string& id = by_folder.at(folder)->deployment_id;
    auto [at, fresh] = images_of.try_emplace(id);
    if (fresh) ids.push_back(id);
    at->second.push_back(i);
    std::vector<std::string>& f = folders_of[id];
    if (std::find(f.begin(), f.end(), folder) == f.end()) f.push_back(folder);
  }
  PackageBuilder builder(run, project, names, options, by_folder);
  for (const std::string& id : ids) {
    const std::vector<std::string>& folders = folders_of[id];
    Result<> added = builder.AddDeployment(folders, *by_folder.at(folders.front()), images_of[id]);
    if (!added) return std::unexpected(added.error());
  }
  return builder.Finish();
}

}  // namespace velt::exporter
