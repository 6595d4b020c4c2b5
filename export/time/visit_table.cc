// Pictures into visits and effort, and the visits table.
#include "export/time/visit_table.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "base/clip_name.h"
#include "base/number_text.h"
#include "results/csv.h"
#include "results/time_format.h"

namespace velt::exporter {
namespace {

std::string Score(double v) { return base::FixedText(v, 4); }

// Whether the file (a table's path) is a clip, by its last element.
bool IsClip(std::string_view file) {
  const size_t slash = file.find_last_of("/\\");
  return base::IsClipName(slash == std::string_view::npos ? file : file.substr(slash + 1));
}

}  // namespace

std::vector<VisitPicture> VisitPictures(const results::RunTable& all, const CameraMap& cameras) {
  std::vector<VisitPicture> out;
  out.reserve(all.rows.size());
  for (const results::RunTableRow& r : all.rows) {
    VisitPicture p{cameras.CameraOf(r.folder), r.file, std::nullopt, r.result.label,
                   r.result.probs};
    if (r.result.has_time) p.time = r.result.time;
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<EffortPicture> EffortPictures(const results::RunTable& all, const CameraMap& cameras) {
  std::vector<EffortPicture> out;
  out.reserve(all.rows.size());
  for (const results::RunTableRow& r : all.rows) {
    EffortPicture p{cameras.CameraOf(r.folder), r.folder, r.file, std::nullopt};
    if (r.result.has_time && r.result.error.empty()) p.time = r.result.time;
    out.push_back(std::move(p));
  }
  return out;
}

std::string VisitsTableText(const std::vector<Visit>& visits,
                            const std::vector<VisitPicture>& pictures,
                            const std::vector<std::string>& classes,
                            const std::vector<std::optional<int64_t>>& counts) {
  std::string out;
  results::AppendCsvRecord(out, {"camera", "visit", "start", "end", "pictures", "clips", "label",
                                 "score", "also", "picture_labels", "best_picture", "count"});
  for (const Visit& v : visits) {
    int64_t clips = 0;
    std::optional<int64_t> count;
    std::map<std::string, int64_t> labels;
    for (size_t i : v.pictures) {
      clips += IsClip(pictures[i].file);
      ++labels[pictures[i].label];
      if (i < counts.size() && counts[i]) count = std::max(count.value_or(0), *counts[i]);
    }
    std::string also, picture_labels;
    for (const VisitObservation& o : v.vote.also) {
      also += (also.empty() ? "" : "|") + o.label;
    }
    std::vector<std::string> names = classes;
    if (labels.contains("animal") &&
        std::find(names.begin(), names.end(), "animal") == names.end()) {
      names.insert(names.begin() + 1, "animal");
    }
    for (const std::string& c : names) {
      auto n = labels.find(c);
      if (n == labels.end()) continue;
      picture_labels += (picture_labels.empty() ? "" : "|") + c + ":" + std::to_string(n->second);
    }
    results::AppendCsvRecord(
        out, {v.camera, v.id, results::FormatTime(v.start), results::FormatTime(v.end),
              std::to_string(v.pictures.size()), std::to_string(clips), v.vote.label.label,
              Score(v.vote.label.score), also, picture_labels,
              pictures[v.pictures[v.vote.best]].file, count ? std::to_string(*count) : ""});
  }
  return out;
}

}  // namespace velt::exporter
