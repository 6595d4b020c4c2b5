// The Camtrap DP tables and datapackage.json of a run.
#include "export/camtrap/camtrap_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "export/common/zoned_time.h"
#include "results/summary.h"

namespace velt::exporter {
namespace {

using json::Member;
using json::Value;
using std::chrono::sys_seconds;

const std::string kSchemaBase = "https://raw.githubusercontent.com/tdwg/camtrap-dp/1.0.2/";

const std::vector<std::string> kDeploymentColumns = {
    "deploymentID", "locationID", "locationName", "latitude", "longitude",
    "coordinateUncertainty", "deploymentStart", "deploymentEnd", "setupBy", "cameraID",
    "cameraModel", "cameraDelay", "cameraHeight", "cameraDepth", "cameraTilt", "cameraHeading",
    "detectionDistance", "timestampIssues", "baitUse", "featureType", "habitat",
    "deploymentGroups", "deploymentTags", "deploymentComments"};
const std::vector<std::string> kMediaColumns = {
    "mediaID", "deploymentID", "captureMethod", "timestamp", "filePath", "filePublic",
    "fileName", "fileMediatype", "exifData", "favorite", "mediaComments"};
const std::vector<std::string> kObservationColumns = {
    "observationID", "deploymentID", "mediaID", "eventID", "eventStart", "eventEnd",
    "observationLevel", "observationType", "cameraSetupType", "scientificName", "count",
    "lifeStage", "sex", "behavior", "individualID", "individualPositionRadius",
    "individualPositionAngle", "individualSpeed", "bboxX", "bboxY", "bboxWidth", "bboxHeight",
    "classificationMethod", "classifiedBy", "classificationTimestamp",
    "classificationProbability", "observationTags", "observationComments"};

// A record under a header, filled by column name.
class Record {
 public:
  explicit Record(const std::vector<std::string>& header) : header_(header), cells_(header.size()) {}
  void Set(std::string_view column, std::string value) {
    for (size_t i = 0; i < header_.size(); ++i) {
      if (header_[i] == column) {
        cells_[i] = std::move(value);
        return;
      }
    }
  }
  std::vector<std::string> Take() { return std::move(cells_); }

 private:
  const std::vector<std::string>& header_;
  std::vector<std::string> cells_;
};

std::string Slashed(std::string_view path) {
  std::string s(path);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

std::string BaseName(std::string_view path) {
  size_t at = path.find_last_of("/\\");
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

// A probability as the run table writes it; empty when it is no number in
// [0, 1].
std::string Probability(float p) {
  if (!(p >= 0 && p <= 1)) return "";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(p));
  return buf;
}

// RFC 3986: unreserved characters and "/" stay, other bytes become %XX; a
// "." next to another "." becomes %2E, so that no ".." is left.
std::string UrlPath(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = path[i];
    bool dots = c == '.' && ((i > 0 && path[i - 1] == '.') || (i + 1 < path.size() && path[i + 1] == '.'));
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

Value Text(std::string s) { return Value::String(std::move(s)); }

Value Strings(const std::vector<std::string>& items) {
  std::vector<Value> values;
  for (const std::string& s : items) values.push_back(Text(s));
  return Value::Array(std::move(values));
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
};

struct EventItem {
  const CardEvent* event = nullptr;
  std::vector<const MediaItem*> media;  // kept members
  std::string id;
};

}  // namespace

bool IsPackagePath(std::string_view text) {
  return !text.empty() && text[0] != '.' && text[0] != '/' && text[0] != '~' &&
         text.find("..") == std::string_view::npos;
}

Result<CamtrapPackage> BuildCamtrapPackage(const CardRun& run, const DeploymentsFile& deployments,
                                           const ProjectFile& project, const TaxonNames& names,
                                           const PackageOptions& options) {
  CamtrapPackage out;
  std::map<std::string, const DeploymentSettings*> by_folder;
  for (const DeploymentSettings& d : deployments.rows) by_folder[d.folder] = &d;

  // Folders in the order the run first names them.
  std::vector<std::string> folders;
  std::map<std::string, std::vector<size_t>> images_of;
  for (size_t i = 0; i < run.images.size(); ++i) {
    auto [at, fresh] = images_of.try_emplace(run.images[i].folder);
    if (fresh) folders.push_back(run.images[i].folder);
    at->second.push_back(i);
  }
  std::map<std::string, int> class_index;
  for (size_t k = 0; k < run.classes.size(); ++k) class_index.emplace(run.classes[k], static_cast<int>(k));

  const std::string classified_at = FormatUtc(run.classified_at);
  const std::string classified_by = run.model_name.empty() ? "velt" : run.model_name;
  const std::string capture_method =
      project.capture_methods.size() == 1 ? project.capture_methods[0] : "";
  std::set<std::string> unnamed;
  std::map<std::string, const Taxon*> taxa;  // scientific name -> names row (nullptr: none)

  // The verdict for the label of an image or event with the label's
  // probability p (nullopt: not classified).
  auto judge = [&](const std::string& label, std::optional<float> p, float p_empty) {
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
    if (!(*p >= run.threshold)) {
      v.type = "unknown";
      return v;
    }
    auto n = names.find(label);
    v.scientific_name = n == names.end() ? label : n->second.scientific_name;
    if (n == names.end()) unnamed.insert(label);
    taxa.emplace(v.scientific_name, n == names.end() ? nullptr : &n->second);
    v.type = v.scientific_name == "Homo sapiens" ? "human" : "animal";
    return v;
  };
  auto label_probability = [&](const CardImage& image) -> std::optional<float> {
    if (!image.p || !image.error.empty()) return std::nullopt;
    auto k = class_index.find(image.label);
    if (k == class_index.end() || static_cast<size_t>(k->second) >= image.p->size()) return std::nullopt;
    return (*image.p)[k->second];
  };

  out.deployments.push_back(kDeploymentColumns);
  out.media.push_back(kMediaColumns);
  out.observations.push_back(kObservationColumns);
  std::vector<std::string> left_reason(run.images.size());
  std::optional<ZonedTime> first_start, last_end;
  double south = 0, north = 0, west = 0, east = 0;
  bool any = false;

  for (const std::string& folder : folders) {
    const DeploymentSettings& d = *by_folder.at(folder);
    const std::vector<size_t>& indexes = images_of[folder];
    const std::string export_date = ExportDate(options.now, d.offset_minutes);

    // Media of this deployment.
    std::vector<MediaItem> media;
    int implausible = 0;
    for (size_t i : indexes) {
      const CardImage& image = run.images[i];
      if (!image.time) {
        left_reason[i] = "no capture time";
        continue;
      }
      std::string date = FormatReadingDate(*image.time);
      if (date < "2000-01-01" || date > export_date) ++implausible;
      ZonedTime t{*image.time, d.offset_minutes};
      if (d.start && t.Instant() < d.start->Instant()) {
        left_reason[i] = "taken before the deployment's start, " + FormatZoned(*d.start);
      } else if (d.end && t.Instant() > d.end->Instant()) {
        left_reason[i] = "taken after the deployment's end, " + FormatZoned(*d.end);
      } else if (!IsPackagePath(FilePath(Slashed(image.file), options))) {
        left_reason[i] = "its path cannot be a filePath (no \"..\", no leading \".\", \"/\" or \"~\")";
      } else {
        media.push_back(MediaItem{i, t, Slashed(image.file)});
      }
    }
    std::stable_sort(media.begin(), media.end(), [&](const MediaItem& a, const MediaItem& b) {
      if (a.time.Instant() != b.time.Instant()) return a.time.Instant() < b.time.Instant();
      return BaseName(run.images[a.image].file) < BaseName(run.images[b.image].file);
    });
    std::optional<ZonedTime> start = d.start, end = d.end;
    if (!media.empty()) {
      if (!start) start = media.front().time;
      if (!end) end = media.back().time;
    }
    if (!start || !end) {
      out.empty_folders.push_back(folder);
      continue;
    }

    // The deployment row.
    Record row(kDeploymentColumns);
    for (const auto& [column, value] : d.columns) row.Set(column, value);
    row.Set("deploymentID", d.deployment_id);
    if (!d.columns.contains("locationName")) row.Set("locationName", DefaultDeploymentId(folder));
    row.Set("latitude", d.latitude);
    row.Set("longitude", d.longitude);
    row.Set("deploymentStart", FormatZoned(*start));
    row.Set("deploymentEnd", FormatZoned(*end));
    std::vector<std::string> notes;
    auto comment = d.columns.find("deploymentComments");
    if (comment != d.columns.end()) notes.push_back(comment->second);
    bool issues = d.columns.contains("timestampIssues") && d.columns.at("timestampIssues") == "true";
    if (run.unset_clock.contains(folder)) {
      issues = true;
      notes.push_back("velt: the camera clock looks unset (its capture times repeat)");
    }
    if (implausible > 0) {
      issues = true;
      notes.push_back("velt: " + std::to_string(implausible) +
                      (implausible == 1 ? " capture time lies" : " capture times lie") +
                      " before 2000 or after the export date " + export_date);
    }
    row.Set("timestampIssues", issues ? "true" : "false");
    row.Set("deploymentComments", Join(notes, "; "));
    out.deployments.push_back(row.Take());

    if (!first_start || start->Instant() < first_start->Instant()) first_start = start;
    if (!last_end || end->Instant() > last_end->Instant()) last_end = end;
    if (!any || d.latitude_value < south) south = d.latitude_value;
    if (!any || d.latitude_value > north) north = d.latitude_value;
    if (!any || d.longitude_value < west) west = d.longitude_value;
    if (!any || d.longitude_value > east) east = d.longitude_value;
    any = true;

    // Events with media, numbered by their first time, then label.
    std::map<size_t, const MediaItem*> item_of;
    for (const MediaItem& m : media) item_of[m.image] = &m;
    std::vector<EventItem> events;
    for (const CardEvent& e : run.events) {
      if (e.folder != folder) continue;
      EventItem item{&e, {}, ""};
      for (size_t i : e.images) {
        auto m = item_of.find(i);
        if (m != item_of.end()) item.media.push_back(m->second);
      }
      if (item.media.empty()) continue;
      std::stable_sort(item.media.begin(), item.media.end(), [](const MediaItem* a, const MediaItem* b) {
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
    std::map<size_t, std::string> event_of;  // image -> eventID
    for (size_t k = 0; k < events.size(); ++k) {
      events[k].id = d.deployment_id + "_event" + std::to_string(k + 1);
      for (const MediaItem* m : events[k].media) event_of[m->image] = events[k].id;
    }

    // Media rows and their media-level observations.
    for (const MediaItem& m : media) {
      const CardImage& image = run.images[m.image];
      const std::string stamp = FormatZoned(m.time);
      Record media_row(kMediaColumns);
      media_row.Set("mediaID", m.id);
      media_row.Set("deploymentID", d.deployment_id);
      media_row.Set("captureMethod", capture_method);
      media_row.Set("timestamp", stamp);
      media_row.Set("filePath", FilePath(m.id, options));
      media_row.Set("filePublic", project.file_public ? "true" : "false");
      media_row.Set("fileName", BaseName(image.file));
      media_row.Set("fileMediatype", "image/jpeg");
      out.media.push_back(media_row.Take());

      std::optional<float> p = label_probability(image);
      float p_empty = image.p && !image.p->empty() ? (*image.p)[0] : 0;
      Verdict v = judge(image.label, p, p_empty);
      Record obs(kObservationColumns);
      obs.Set("observationID", m.id + "_1");
      obs.Set("deploymentID", d.deployment_id);
      obs.Set("mediaID", m.id);
      auto e = event_of.find(m.image);
      if (e != event_of.end()) obs.Set("eventID", e->second);
      obs.Set("eventStart", stamp);
      obs.Set("eventEnd", stamp);
      obs.Set("observationLevel", "media");
      obs.Set("observationType", v.type);
      obs.Set("scientificName", v.scientific_name);
      if (v.type == "unclassified") {
        obs.Set("observationComments", image.error);
      } else {
        obs.Set("classificationMethod", "machine");
        obs.Set("classifiedBy", classified_by);
        obs.Set("classificationTimestamp", classified_at);
        obs.Set("classificationProbability", v.probability);
        obs.Set("observationTags",
                "label:" + image.label + "|p_animal:" + Probability(1.0f - p_empty));
      }
      out.observations.push_back(obs.Take());
    }

    // Event-level observations: the label of the event, with the best
    // probability among its media.
    for (const EventItem& e : events) {
      std::optional<float> best;
      for (const MediaItem* m : e.media) {
        std::optional<float> p = label_probability(run.images[m->image]);
        if (p && (!best || *p > *best)) best = p;
      }
      Verdict v = judge(e.event->label, best, 0);
      Record obs(kObservationColumns);
      obs.Set("observationID", e.id);
      obs.Set("deploymentID", d.deployment_id);
      obs.Set("eventID", e.id);
      obs.Set("eventStart", FormatZoned(e.media.front()->time));
      obs.Set("eventEnd", FormatZoned(e.media.back()->time));
      obs.Set("observationLevel", "event");
      obs.Set("observationType", v.type);
      obs.Set("scientificName", v.scientific_name);
      if (v.type != "unclassified") {
        obs.Set("classificationMethod", "machine");
        obs.Set("classifiedBy", classified_by);
        obs.Set("classificationTimestamp", classified_at);
        obs.Set("classificationProbability", v.probability);
        obs.Set("observationTags", "label:" + e.event->label);
      }
      out.observations.push_back(obs.Take());
    }
  }
  for (size_t i = 0; i < run.images.size(); ++i) {
    if (!left_reason[i].empty()) out.left_out.push_back(LeftOutImage{run.images[i].file, left_reason[i]});
  }
  out.unnamed_labels.assign(unnamed.begin(), unnamed.end());
  if (!any) {
    return Fail("no image has a capture time, and no deployment has a start and an end: a "
                "package needs one");
  }

  // datapackage.json.
  bool has_events = false;
  for (size_t r = 1; r < out.observations.size(); ++r) {
    has_events = has_events || out.observations[r][6] == "event";
  }
  std::vector<Member> members = project.package.members;
  for (Member& m : members) {
    if (m.name != "project") continue;
    std::string description;
    if (const Value* given = m.value.Find("description")) description = given->text;
    char threshold[16];
    std::snprintf(threshold, sizeof threshold, "%.4g", static_cast<double>(run.threshold));
    std::string note = "Classified by velt with the model " + classified_by + " at threshold " +
                       threshold +
                       ". Media-level observations: one per image. Event-level observations: "
                       "images of one label in one folder, each taken at most " +
                       results::EventGapText() +
                       " after the one before (where the folder's camera clock looks unset: at "
                       "most " +
                       results::EventPlacesText() + " images apart in the card's order).";
    std::vector<Member> project_members;
    for (const Member& p : m.value.members) {
      if (p.name != "description") project_members.push_back(p);
    }
    project_members.push_back(Member{"description", Text(description.empty() ? note : description + "\n\n" + note)});
    project_members.push_back(Member{"observationLevel", has_events ? Strings({"media", "event"}) : Strings({"media"})});
    m.value = Value::Object(std::move(project_members));
  }
  members.push_back(Member{"profile", Text(kSchemaBase + "camtrap-dp-profile.json")});
  members.push_back(Member{"created", Text(FormatUtc(options.now))});
  std::vector<Value> resources;
  for (std::string table : {"deployments", "media", "observations"}) {
    resources.push_back(Value::Object({
        Member{"name", Text(table)},
        Member{"path", Text(table + ".csv")},
        Member{"profile", Text("tabular-data-resource")},
        Member{"format", Text("csv")},
        Member{"mediatype", Text("text/csv")},
        Member{"encoding", Text("utf-8")},
        Member{"schema", Text(kSchemaBase + table + "-table-schema.json")},
    }));
  }
  members.push_back(Member{"resources", Value::Array(std::move(resources))});
  auto position = [](double lon, double lat) {
    return Value::Array({Value::Number(lon), Value::Number(lat)});
  };
  Value spatial;
  if (south == north && west == east) {
    spatial = Value::Object({Member{"type", Text("Point")}, Member{"coordinates", position(west, south)}});
  } else {
    Value ring = Value::Array({position(west, south), position(east, south), position(east, north),
                               position(west, north), position(west, south)});
    spatial = Value::Object({Member{"type", Text("Polygon")},
                             Member{"coordinates", Value::Array({std::move(ring)})}});
  }
  members.push_back(Member{"spatial", std::move(spatial)});
  members.push_back(Member{"temporal", Value::Object({
      Member{"start", Text(FormatZoned(*first_start).substr(0, 10))},
      Member{"end", Text(FormatZoned(*last_end).substr(0, 10))},
  })});
  std::vector<Value> taxonomic;
  for (const auto& [scientific_name, taxon] : taxa) {
    std::vector<Member> t{Member{"scientificName", Text(scientific_name)}};
    if (taxon != nullptr) {
      if (!taxon->taxon_rank.empty()) t.push_back(Member{"taxonRank", Text(taxon->taxon_rank)});
      if (!taxon->taxon_id.empty()) t.push_back(Member{"taxonID", Text(taxon->taxon_id)});
      if (!taxon->vernacular_names.empty()) {
        std::vector<Member> v;
        for (const auto& [language, text] : taxon->vernacular_names) v.push_back(Member{language, Text(text)});
        t.push_back(Member{"vernacularNames", Value::Object(std::move(v))});
      }
    }
    taxonomic.push_back(Value::Object(std::move(t)));
  }
  members.push_back(Member{"taxonomic", Value::Array(std::move(taxonomic))});
  out.datapackage = Value::Object(std::move(members));
  return out;
}

}  // namespace velt::exporter
