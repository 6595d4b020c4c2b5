// The recognition JSON for Timelapse.
#include "export/timelapse.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <set>
#include <string_view>

#include "base/json.h"
#include "base/number_text.h"
#include "base/os.h"
#include "export/summary.h"
#include "export/common/beside_tables.h"
#include "export/common/output_check.h"
#include "export/common/tables.h"
#include "export/time/clock_flag.h"
#include "export/time/duration.h"
#include "export/time/visit_table.h"
#include "results/summary.h"
#include "results/time_format.h"

namespace velt::exporter {
namespace {

// A JSON string (base's writer escapes it, bytes that are not UTF-8 become
// U+FFFD).
std::string Str(std::string_view text) {
  Result<std::string> encoded = json::Encode(json::Value::String(std::string(text)));
  return encoded ? *encoded : "\"\"";  // a string always encodes
}

// Four decimals, as velt's table writes probabilities. REQUIRES: finite.
std::string Four(float v) { return base::FixedText(v, 4); }

// The shortest text that reads back as v, with a point always.
std::string Shortest(float v) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string text(buf, ec == std::errc() ? end : buf);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// "YYYY:MM:DD hh:mm:ss", the form of EXIF and of the format's datetime.
std::string ExifTime(std::chrono::sys_seconds t) {
  std::string text = results::FormatTime(t);
  text[4] = ':';
  text[7] = ':';
  return text;
}

std::string ClassName(const std::vector<std::string>& classes, size_t k) {
  if (classes[k] == "animal") return "animal (class)";
  if (classes[k].find_first_not_of(" \t") == std::string::npos) return "class " + std::to_string(k);
  return classes[k];
}

std::string Html(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Three decimals, as the box table has confidences.
std::string Three(float v) { return base::FixedText(v, 3); }

std::string Four(double v) { return base::FixedText(v, 4); }

// The classification IDs of a chain's box species: a class of the table
// keeps its position, the others follow the last class in byte order.
using SpeciesIds = std::map<std::string, size_t>;

// Whether a box's species is one: not empty, and none of the detector's
// own categories (a chain's "animal" for a box its classifier was unsure
// of, which the box's detection says already).
bool IsSpecies(const RecognitionInput& in, const std::string& species) {
  return !species.empty() && std::find(in.box_categories.begin(), in.box_categories.end(),
                                       species) == in.box_categories.end();
}

SpeciesIds BoxSpeciesIds(const RecognitionInput& in) {
  std::set<std::string> species;
  for (const RecognitionImage& image : in.images) {
    if (!image.boxes) continue;
    for (const model::Detection& d : *image.boxes) {
      if (IsSpecies(in, d.species)) species.insert(d.species);
    }
  }
  SpeciesIds ids;
  size_t next = std::max<size_t>(in.classes.size(), 1);
  for (const std::string& name : species) {  // byte order
    auto k = std::find(in.classes.begin(), in.classes.end(), name);
    ids[name] = k != in.classes.end() && k != in.classes.begin()
                    ? static_cast<size_t>(k - in.classes.begin())
                    : next++;
  }
  return ids;
}

// The frame a clip's detection is on: the box's, else the clip's best.
int64_t FrameOf(const results::ClipResult& clip, int64_t box_frame) {
  if (box_frame >= 0) return box_frame;
  return clip.best_frame >= 0 ? clip.best_frame : 0;
}

std::string FrameNumber(const RecognitionImage& image, int64_t box_frame) {
  if (!image.clip) return "";
  return ",\"frame_number\":" + std::to_string(FrameOf(*image.clip, box_frame));
}

// A detector's boxes at or above the floor, as the batch format has them;
// a chain's species as each box's classification.
std::string Boxes(const RecognitionImage& image, float detection_floor, const SpeciesIds& ids) {
  std::string out;
  for (const model::Detection& d : *image.boxes) {
    if (!(d.confidence >= detection_floor)) continue;
    out += out.empty() ? "[" : ",";
    out += "{\"category\":\"" + std::to_string(d.category + 1) +
           "\",\"conf\":" + Three(d.confidence) + ",\"bbox\":[" + Four(d.x) + "," + Four(d.y) +
           "," + Four(d.w) + "," + Four(d.h) + "]";
    if (auto id = ids.find(d.species); id != ids.end()) {
      out += ",\"classifications\":[[\"" + std::to_string(id->second) + "\"," +
             Three(d.species_confidence) + "]]";
    }
    out += FrameNumber(image, d.frame) + "}";
  }
  return out.empty() ? "[]" : out + "]";
}

std::string Detection(const RecognitionImage& image, float detection_floor, const SpeciesIds& ids) {
  if (image.boxes) return Boxes(image, detection_floor, ids);
  const float conf = *image.p_animal;
  if (!std::isfinite(conf) || conf < detection_floor) return "[]";
  std::vector<size_t> order;
  for (size_t k = 1; k < image.p.size(); ++k) {
    if (std::isfinite(image.p[k])) order.push_back(k);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return image.p[a] > image.p[b]; });
  std::string out = "[{\"category\":\"1\",\"conf\":" + Four(conf) + ",\"bbox\":[0.0,0.0,1.0,1.0]";
  std::string pairs;
  for (size_t i = 0; i < order.size(); ++i) {
    const size_t k = order[i];
    if (i > 0 && image.p[k] < kClassificationFloor) break;
    if (!pairs.empty()) pairs += ',';
    pairs += "[\"" + std::to_string(k) + "\"," + Four(image.p[k]) + "]";
  }
  if (!pairs.empty()) out += ",\"classifications\":[" + pairs + "]";
  return out + FrameNumber(image, -1) + "}]";
}

// A clip's rate for the file: the container's, else what its sampled
// frames and length give, else 0.
double FrameRate(const results::ClipResult& clip) {
  if (clip.frame_rate > 0) return clip.frame_rate;
  if (clip.duration > 0 && !clip.frames.empty()) {
    return static_cast<double>(clip.frames.back() + 1) / clip.duration;
  }
  return 0;
}

std::string VideoFields(const results::ClipResult& clip) {
  std::string frames;
  for (int64_t f : clip.frames) frames += (frames.empty() ? "" : ",") + std::to_string(f);
  return ",\"frame_rate\":" + base::FixedText(FrameRate(clip), 3) + ",\"frames_processed\":[" +
         frames + "]";
}

std::string ImageEntry(const RecognitionImage& image, float detection_floor,
                       const SpeciesIds& ids) {
  std::string out = "{\"file\":" + Str(image.file);
  if (image.time) out += ",\"datetime\":\"" + ExifTime(*image.time) + "\"";
  if (image.clip) out += VideoFields(*image.clip);
  if (!image.error.empty() || !image.p_animal) {
    out += ",\"failure\":" + Str(image.error) + ",\"detections\":null";
  } else {
    out += ",\"detections\":" + Detection(image, detection_floor, ids);
  }
  return out + "}";
}

// ",\"visit_gap\":...,\"visits\":[...]" when visits were made, else "".
std::string VisitsJson(const RecognitionInput& in) {
  if (in.visit_gap.empty()) return "";
  std::string out = ",\"visit_gap\":" + Str(in.visit_gap) + ",\"visits\":[";
  for (size_t v = 0; v < in.visits.size(); ++v) {
    const RecognitionVisit& visit = in.visits[v];
    std::string also, files;
    for (const std::string& a : visit.also) also += (also.empty() ? "" : ",") + Str(a);
    for (const std::string& f : visit.files) files += (files.empty() ? "" : ",") + Str(f);
    out += (v == 0 ? "" : ",") + std::string("{\"id\":") + Str(visit.id) +
           ",\"label\":" + Str(visit.label) +
           ",\"score\":" + Four(static_cast<float>(visit.score)) + ",\"also\":[" + also +
           "],\"files\":[" + files + "]}";
  }
  return out + "]";
}

std::string Facts(const RecognitionInput& in) {
  std::string species;
  for (const LabelSummary& s : in.species) {
    if (!species.empty()) species += ',';
    species += "{\"label\":" + Str(s.label) + ",\"events\":" + std::to_string(s.events) +
               ",\"images\":" + std::to_string(s.images) +
               ",\"folders\":" + std::to_string(s.folders);
    if (s.first) species += ",\"first_date\":\"" + results::FormatDate(*s.first) + "\"";
    if (s.last) species += ",\"last_date\":\"" + results::FormatDate(*s.last) + "\"";
    species += "}";
  }
  std::string unset;
  for (const std::string& f : in.unset_clock_folders) {
    if (!unset.empty()) unset += ',';
    unset += Str(f);
  }
  const std::string whole = in.box_categories.empty() ? "true" : "false";
  return "{\"velt\":{\"threshold\":" + Shortest(in.threshold) + ",\"whole_image_boxes\":" + whole +
         ",\"event_rule\":\"an image of the same label in the same folder within " +
         results::EventGapText() +
         " of the one before joins its event; where a folder's clock looks unset, within " +
         results::EventPlacesText() +
         " places of the one before in the file list\""
         ",\"species\":[" +
         species + "],\"folders_with_unset_clock\":[" + unset +
         "],\"images_without_time\":" + std::to_string(in.untimed) +
         ",\"unreadable_images\":" + std::to_string(in.unreadable) + VisitsJson(in) + "}}";
}

std::string Info(const RecognitionInput& in) {
  const std::string name = Str(in.model_name.empty() ? "unknown" : in.model_name);
  const float t = in.threshold;
  return "{\"format_version\":\"1.6\",\"detector\":" + name + ",\"classifier\":" + name +
         ",\"detector_metadata\":{\"typical_detection_threshold\":" + Shortest(t) +
         ",\"conservative_detection_threshold\":" + Shortest(t / 2) +
         "},\"classifier_metadata\":{\"typical_classification_threshold\":" + Shortest(t / 2) +
         "},\"summary_report\":" + Str("<pre>" + Html(in.summary_text) + "</pre>") +
         ",\"custom_metadata\":" + Facts(in) + "}";
}

// A path of the platform's form with "/" between its elements.
std::string Slashed(std::string text) {
  std::replace(text.begin(), text.end(), os::Separator(), '/');
  return text;
}

class TimelapseRun : public CommandRun {
 public:
  explicit TimelapseRun(const Environment& env) : env_(env) {}

  void Register(cli::FlagSet& flags) override {
    flags_.Register(flags, env_, true);
    clock_.Register(flags);
    flags.String("visit-gap", &visit_gap_,
                 "list the visits of this gap (as 120s) in the file's custom metadata");
    flags.String("o", &output_,
                 "the recognition JSON to write (in the card's top folder for Timelapse)");
  }

  Result<> Run(const std::set<std::string>& given, std::span<const std::string> args) override {
    std::vector<ReadFile> inputs = FilesRead(flags_, env_, args);
    if (!clock_.path.empty()) inputs.push_back({"clock file", clock_.path});
    if (Result<> r = CheckOutputFile("JSON", output_, inputs); !r) return r;
    Result<LoadedTables> loaded = LoadTables(flags_, given, args);
    if (!loaded) return std::unexpected(loaded.error());
    Result<CorrectedTimes> corrected = clock_.Apply(*loaded);
    if (!corrected) return std::unexpected(corrected.error());
    // A detector's boxes and the clips, from the tables beside the run table.
    Result<std::vector<bool>> boxed = ReadBesideTables(*loaded);
    if (!boxed) return std::unexpected(boxed.error());
    const TablesSummary summary = Summarize(*loaded);
    RecognitionInput in;
    in.model_name = loaded->model.version;
    in.classes = loaded->model.classes;
    in.threshold = loaded->model.threshold;
    // The table's rows come first in boxed; all of them have a box table or none.
    const bool boxes = !boxed->empty() && boxed->front();
    if (boxes) in.box_categories = loaded->model.io->output.categories;
    std::vector<results::RunTableRow>& rows = loaded->tables[0].table.rows;
    // Windows, where Timelapse runs, cannot open every name: those images
    // are left out, from the visits too.
    std::vector<std::string> faults(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) faults[i] = WindowsPathFault(Slashed(rows[i].file));
    if (given.contains("visit-gap")) {
      Result<std::chrono::seconds> gap = ParseDurationFlag("visit-gap", visit_gap_);
      if (!gap) return std::unexpected(gap.error());
      const std::vector<VisitPicture> pictures =
          VisitPictures(loaded->tables[0].table, corrected->cameras);
      in.visit_gap = DurationText(*gap);
      for (const Visit& v : GroupVisits(pictures, in.classes, *gap)) {
        RecognitionVisit visit{v.id, v.vote.label.label, v.vote.label.score, {}, {}};
        for (const VisitObservation& o : v.vote.also) visit.also.push_back(o.label);
        for (size_t i : v.pictures) {
          if (faults[i].empty()) visit.files.push_back(Slashed(rows[i].file));
        }
        in.visits.push_back(std::move(visit));
      }
    }
    in.images.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      results::RunTableRow& row = rows[i];
      RecognitionImage image;
      image.file = Slashed(std::move(row.file));
      if (!faults[i].empty()) {
        *env_.out << "not in " << PrintableName(output_) << ": " << PrintableName(image.file)
                  << ": " << faults[i] << "\n";
        continue;
      }
      if (row.result.has_time) image.time = row.result.time;
      image.p_animal = row.p_animal;
      if (row.result.probs) image.p = std::move(*row.result.probs);
      image.error = std::move(row.result.error);
      if (boxes) image.boxes = std::move(row.result.boxes);
      image.clip = std::move(row.result.clip);
      in.images.push_back(std::move(image));
    }
    std::vector<results::RunTableRow>().swap(rows);
    in.species = summary.species;
    for (const std::string& f : summary.unset_clock) in.unset_clock_folders.push_back(Slashed(f));
    in.untimed = summary.untimed;
    in.unreadable = summary.unreadable;
    in.summary_text = summary.text;
    return WriteWhole(output_, RecognitionJson(in));
  }

 private:
  Environment env_;
  TableFlags flags_;
  ClockFlag clock_;
  std::string output_ = "timelapse_recognitions.json";
  std::string visit_gap_;
};

}  // namespace

std::string WindowsPathFault(std::string_view slashed) {
  for (size_t begin = 0; begin <= slashed.size();) {
    size_t end = slashed.find('/', begin);
    if (end == std::string_view::npos) end = slashed.size();
    const std::string_view name = slashed.substr(begin, end - begin);
    begin = end + 1;
    for (char c : name) {
      if (c == '\\') return "holds \"\\\", which Windows reads as a separator";
      if (static_cast<unsigned char>(c) < 0x20)
        return "holds a control character, which Windows names cannot";
      if (std::string_view(":*?\"<>|").find(c) != std::string_view::npos) {
        return "holds " + Quote(std::string(1, c)) + ", which Windows names cannot";
      }
    }
    if (!name.empty() && (name.back() == ' ' || name.back() == '.') && name != "." &&
        name != "..") {
      return "an element ends in a space or a dot, which Windows drops";
    }
    std::string stem(name.substr(0, name.find('.')));
    for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const bool numbered = stem.size() == 4 &&
                          (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
                          stem[3] <= '9';
    if (numbered || stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") {
      return "an element is the device name " + stem + ", which Windows names cannot be";
    }
  }
  return "";
}

float DetectionFloor(float threshold) { return std::min(0.01f, threshold); }

std::string RecognitionJson(const RecognitionInput& in) {
  std::string classes;
  std::string detections = "\"1\":\"animal\"";
  if (in.box_categories.empty()) {
    for (size_t k = 1; k < in.classes.size(); ++k) {
      if (!classes.empty()) classes += ',';
      classes += "\"" + std::to_string(k) + "\":" + Str(ClassName(in.classes, k));
    }
  } else {
    detections.clear();
    for (size_t k = 0; k < in.box_categories.size(); ++k) {
      if (!detections.empty()) detections += ',';
      detections += "\"" + std::to_string(k + 1) + "\":" + Str(in.box_categories[k]);
    }
  }
  const SpeciesIds ids = BoxSpeciesIds(in);
  std::vector<std::pair<size_t, std::string>> species;  // by ID
  for (const auto& [name, id] : ids) species.emplace_back(id, name);
  std::sort(species.begin(), species.end());
  for (const auto& [id, name] : species) {
    const bool blank = name.find_first_not_of(" \t") == std::string::npos;
    const std::string shown = blank ? "class " + std::to_string(id) : name;
    if (!classes.empty()) classes += ',';
    classes += "\"" + std::to_string(id) + "\":" + Str(shown);
  }
  std::string out = "{\"info\":" + Info(in) + ",\n\"detection_categories\":{" + detections +
                    "},\n" + "\"classification_categories\":{" + classes + "},\n\"images\":[";
  const float floor = DetectionFloor(in.threshold);
  for (size_t i = 0; i < in.images.size(); ++i) {
    out += i == 0 ? "\n" : ",\n";
    out += ImageEntry(in.images[i], floor, ids);
  }
  return out + "\n]}\n";
}

}  // namespace velt::exporter

namespace velt::exporter {

std::unique_ptr<CommandRun> NewTimelapse(const Environment& env) {
  return std::make_unique<TimelapseRun>(env);
}

}  // namespace velt::exporter
