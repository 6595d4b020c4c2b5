// The recognition JSON for Timelapse.
#include "export/timelapse.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string_view>

#include "base/json.h"
#include "base/os.h"
#include "export/summary.h"
#include "export/common/tables.h"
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
std::string Four(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(v));
  return buf;
}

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
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Detection(const RecognitionImage& image, float detection_floor) {
  const float conf = *image.p_animal;
  if (!std::isfinite(conf) || conf < detection_floor) return "[]";
  std::vector<size_t> order;
  for (size_t k = 1; k < image.p.size(); ++k) {
    if (std::isfinite(image.p[k])) order.push_back(k);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return image.p[a] > image.p[b]; });
  std::string out = "[{\"category\":\"1\",\"conf\":" + Four(conf) +
                    ",\"bbox\":[0.0,0.0,1.0,1.0]";
  std::string pairs;
  for (size_t i = 0; i < order.size(); ++i) {
    const size_t k = order[i];
    if (i > 0 && image.p[k] < kClassificationFloor) break;
    if (!pairs.empty()) pairs += ',';
    pairs += "[\"" + std::to_string(k) + "\"," + Four(image.p[k]) + "]";
  }
  if (!pairs.empty()) out += ",\"classifications\":[" + pairs + "]";
  return out + "}]";
}

std::string ImageEntry(const RecognitionImage& image, float detection_floor) {
  std::string out = "{\"file\":" + Str(image.file);
  if (image.time) out += ",\"datetime\":\"" + ExifTime(*image.time) + "\"";
  if (!image.error.empty() || !image.p_animal) {
    out += ",\"failure\":" + Str(image.error) + ",\"detections\":null";
  } else {
    out += ",\"detections\":" + Detection(image, detection_floor);
  }
  return out + "}";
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
  return "{\"velt\":{\"threshold\":" + Shortest(in.threshold) +
         ",\"whole_image_boxes\":true"
         ",\"event_rule\":\"an image of the same label in the same folder within " +
         results::EventGapText() +
         " of the one before joins its event; where a folder's clock looks unset, within " +
         results::EventPlacesText() + " places of the one before in the file list\""
         ",\"species\":[" + species + "],\"folders_with_unset_clock\":[" + unset +
         "],\"images_without_time\":" + std::to_string(in.untimed) +
         ",\"unreadable_images\":" + std::to_string(in.unreadable) + "}}";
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
    flags.String("o", &output_, "the recognition JSON to write (in the card's top folder for Timelapse)");
  }

  Result<> Run(const std::set<std::string>& given, std::span<const std::string> args) override {
    Result<LoadedTables> loaded = LoadTables(flags_, given, args);
    if (!loaded) return std::unexpected(loaded.error());
    const TablesSummary summary = Summarize(*loaded);
    RecognitionInput in;
    in.model_name = loaded->model.version;
    in.classes = loaded->model.classes;
    in.threshold = loaded->model.threshold;
    for (const results::RunTableRow& row : loaded->tables[0].table.rows) {
      RecognitionImage image;
      image.file = Slashed(row.file);
      if (row.result.has_time) image.time = row.result.time;
      image.p_animal = row.p_animal;
      if (row.result.probs) image.p = *row.result.probs;
      image.error = row.result.error;
      in.images.push_back(std::move(image));
    }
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
  std::string output_ = "timelapse_recognitions.json";
};

}  // namespace

float DetectionFloor(float threshold) { return std::min(0.01f, threshold); }

std::string RecognitionJson(const RecognitionInput& in) {
  std::string classes;
  for (size_t k = 1; k < in.classes.size(); ++k) {
    if (!classes.empty()) classes += ',';
    classes += "\"" + std::to_string(k) + "\":" + Str(ClassName(in.classes, k));
  }
  std::string out = "{\"info\":" + Info(in) + ",\n\"detection_categories\":{\"1\":\"animal\"},\n" +
                    "\"classification_categories\":{" + classes + "},\n\"images\":[";
  const float floor = DetectionFloor(in.threshold);
  for (size_t i = 0; i < in.images.size(); ++i) {
    out += i == 0 ? "\n" : ",\n";
    out += ImageEntry(in.images[i], floor);
  }
  return out + "\n]}\n";
}

}  // namespace velt::exporter

namespace velt::exporter {

std::unique_ptr<CommandRun> NewTimelapse(const Environment& env) {
  return std::make_unique<TimelapseRun>(env);
}

}  // namespace velt::exporter
