// The HTML report: velt's summary of the tables, thumbnails and pages.
#include "export/html/html_report.h"

#include <algorithm>
#include <optional>
#include <set>
#include <system_error>

#include "base/durable_file.h"
#include "base/file_identity.h"
#include "base/os.h"
#include "base/path_text.h"
#include "export/common/beside_tables.h"
#include "export/html/clip_thumbnail.h"
#include "export/html/html_text.h"
#include "export/common/card_file.h"
#include "export/common/output_folders.h"
#include "export/common/parallel_work.h"
#include "export/common/tables.h"
#include "export/time/clock_flag.h"
#include "export/time/duration.h"
#include "export/time/visit_table.h"
#include "prep/thumbnail.h"
#include "results/summary.h"

namespace velt::exporter {

namespace fs = std::filesystem;

namespace {

std::optional<std::chrono::sys_seconds> TimeOf(const results::ImageResult& r) {
  if (!r.has_time) return std::nullopt;
  return r.time;
}

// The report folder's mark that html made it: an empty folder of its own,
// so that the report's files stay its pages and thumbnails.
constexpr std::string_view kMarkerName = ".velt-report";

// Whether the page at path is an index.html of html's own, from before the
// folder had its mark.
bool IsOwnIndex(const fs::path& path) {
  Result<std::string> text = os::ReadFile(path, 64 << 20);
  return text && text->starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n") &&
         text->find("<header><span class=\"title\">velt report: ") != std::string::npos;
}

// Makes report, or takes it when html made it (its mark, or an index.html
// of its own) or it is empty, and marks it as html's.
Result<> ClaimReportFolder(const fs::path& report) {
  std::error_code ec;
  const fs::path marker = report / std::string(kMarkerName);
  if (fs::exists(fs::symlink_status(report, ec))) {
    if (!fs::is_directory(fs::status(report, ec)))
      return Fail(os::PathText(report) + ": is not a folder");
    if (os::EntryType(marker, ec) == fs::file_type::directory) return {};
    const bool empty = fs::is_empty(report, ec);
    if (ec) return Fail("list " + os::PathText(report) + ": " + ec.message());
    if (!empty && !IsOwnIndex(report / "index.html")) {
      return Fail(
          "the folder " + os::PathText(report) +
          " holds files that html did not make: choose an empty folder or a report of html's");
    }
  } else {
    fs::create_directories(report, ec);
    if (ec) return Fail("create folder " + os::PathText(report) + ": " + ec.message());
  }
  fs::create_directory(marker, ec);
  if (ec) return Fail("create folder " + os::PathText(marker) + ": " + ec.message());
  return {};
}

// The most animals in one of the images, of those counted; nullopt when
// none was.
std::optional<int64_t> MostAnimals(const ReportInput& input, const std::vector<size_t>& images) {
  std::optional<int64_t> most;
  for (size_t i : images) {
    const std::optional<int64_t>& a = input.images[i].animals;
    if (a && (!most || *a > *most)) most = a;
  }
  return most;
}

// The animals of a label's events, summed.
int64_t SpeciesAnimals(const std::vector<ReportEvent>& events, const std::string& label) {
  int64_t sum = 0;
  for (const ReportEvent& e : events) {
    if (e.label == label && e.animals) sum += *e.animals;
  }
  return sum;
}

}  // namespace

ReportInput ReportOf(std::string_view card_text, const std::vector<std::string>& files,
                     const std::vector<results::ImageResult>& results,
                     const model::ModelDescription& model, const std::vector<bool>& boxed) {
  // The summary sees the files under the card, as velt's run did.
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (const std::string& f : files) paths.push_back(base::JoinPath(card_text, f));
  const results::Summary summary = ComputeSummary(card_text, paths, results, model);
  const bool counted = std::find(boxed.begin(), boxed.end(), true) != boxed.end();
  const std::vector<std::string> no_categories;
  const bool detector = model.io && model.io->output.IsDetector();
  const std::vector<std::string>& categories =
      detector ? model.io->output.categories : no_categories;
  // An animal label: the detector's "animal", or one that is none of its
  // categories (a chain's species).
  auto animal_label = [&](const std::string& label) {
    return label == "animal" ||
           std::find(categories.begin(), categories.end(), label) == categories.end();
  };

  ReportInput input;
  input.card = std::string(card_text);
  input.model_name = model.version;
  input.threshold = model.threshold;
  input.classes = model.classes;
  input.counted = counted;
  input.clips = summary.clips;
  input.images.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const results::ImageResult& r = results[i];
    ReportImage image;
    image.file = files[i];
    image.folder = summary.image_folders[i];
    image.time = TimeOf(r);
    image.label = r.label;
    if (r.probs) {
      image.p = *r.probs;
      image.p_animal = 1 - image.p[0];
    }
    image.error = r.error;
    if (i < boxed.size() && boxed[i]) {
      image.animals = results::AnimalBoxes(model, r);
      for (const model::Detection& d : r.boxes) {
        const auto c = static_cast<size_t>(d.category);
        if (d.confidence < model.threshold || c >= categories.size()) continue;
        // A clip's thumbnail is its best frame: the boxes of that frame.
        if (r.clip && d.frame >= 0 && d.frame != r.clip->best_frame) continue;
        // A box the classifier was unsure of (species "animal") says what
        // the detector said.
        const bool species = !d.species.empty() && d.species != "animal";
        image.boxes.push_back({d.category, species ? d.species : categories[c],
                               species ? d.species_confidence : d.confidence, d.x, d.y, d.w, d.h});
      }
    }
    if (r.clip) {
      image.clip = ReportClip{r.clip->best_frame, std::nullopt, r.clip->duration, r.clip->frames,
                              r.clip->frame_p_animal};
    }
    input.images.push_back(std::move(image));
  }

  std::map<std::string, size_t> column;
  for (size_t k = 0; k < model.classes.size(); ++k) column[model.classes[k]] = k;
  for (const results::Event& e : summary.events) {
    ReportEvent event;
    event.label = e.label;
    event.folder = e.folder;
    event.first = *std::min_element(e.images.begin(), e.images.end());
    event.images = static_cast<int64_t>(e.images.size());
    // A detector's "animal" (with a page of its own only when there is a
    // box table) ranks its images by p_animal, as velt's best images do.
    const size_t k = column.contains(e.label)          ? column[e.label]
                     : detector && e.label == "animal" ? model.classes.size()
                                                       : 0;
    event.best = e.images.front();
    for (size_t i : e.images) {
      // The highest probability of the label; a NaN never wins.
      if (LabelScore(input.images[i], k) > LabelScore(input.images[event.best], k)) event.best = i;
      const std::optional<std::chrono::sys_seconds>& t = input.images[i].time;
      if (t && (!event.start || *t < *event.start)) event.start = t;
    }
    if (counted && animal_label(e.label)) event.animals = MostAnimals(input, e.images);
    if (event.animals) input.animals += *event.animals;
    input.events.push_back(std::move(event));
  }
  // The species in the model's order; with a box table, a detector's
  // "animal" first.
  std::vector<size_t> order;
  if (counted && !column.contains("animal")) order.push_back(model.classes.size());
  for (size_t k = 1; k < model.classes.size(); ++k) order.push_back(k);
  for (size_t k : order) {
    auto it = summary.species.find(k < model.classes.size() ? model.classes[k] : "animal");
    if (it == summary.species.end()) continue;
    const results::SpeciesTally& t = it->second;
    ReportSpecies s;
    s.label = it->first;
    s.class_index = k;
    if (counted && animal_label(s.label)) s.animals = SpeciesAnimals(input.events, s.label);
    s.events = t.events;
    s.images = t.frames;
    s.folders = static_cast<int64_t>(t.folders.size());
    s.first = t.first;
    s.last = t.last;
    for (const results::BestImage& b : t.best) s.best.push_back(b.index);
    input.species.push_back(std::move(s));
  }
  input.folders.assign(summary.folders.begin(), summary.folders.end());
  input.unset_clock = summary.unset_clock;
  input.empty = summary.empty;
  input.unreadable = summary.unreadable;
  input.untimed = summary.untimed;
  input.earliest = summary.earliest;
  input.latest = summary.latest;
  return input;
}

fs::path ThumbnailPath(std::string_view file) {
  return fs::path("thumbs") / os::PathFromText(std::string(file) + ".jpg");
}

std::string CountsText(const ReportCounts& c) {
  return std::to_string(c.pages) + " pages; thumbnails: " + std::to_string(c.made) + " made, " +
         std::to_string(c.up_to_date) + " up to date, " + std::to_string(c.failed) + " failed";
}

namespace {

// A card that holds none of the pictures is the wrong card (or the table's
// paths are not relative to it): a report there would show no thumbnail.
Result<> CheckCardHoldsPictures(const ReportInput& input, const fs::path& card) {
  if (input.images.empty()) return {};
  for (const ReportImage& image : input.images) {
    std::error_code ec;
    if (fs::is_regular_file(fs::status(card / os::PathFromText(image.file), ec))) return {};
  }
  const size_t n = input.images.size();
  return Fail(os::PathText(card) + " holds none of the table's " + std::to_string(n) +
              (n == 1 ? " picture" : " pictures") +
              ": check -card, the folder the run read (with several tables, the folder of their "
              "cards by name)");
}

}  // namespace

Result<ReportCounts> WriteReport(ReportInput& input, const fs::path& card, const fs::path& report,
                                 int jobs, std::FILE* messages, std::FILE* progress) {
  std::error_code ec;
  if (!fs::is_directory(fs::status(card, ec))) return Fail(os::PathText(card) + " is not a folder");
  if (base::LiesInside(report, card)) return Fail(InsideCardMessage(report, card));
  // Every picture by the one rule of the card's paths, before anything is written.
  CardFiles card_files(card);
  std::vector<fs::path> pictures;
  pictures.reserve(input.images.size());
  for (const ReportImage& image : input.images) {
    Result<fs::path> picture = card_files.Path(image.file);
    if (!picture) return std::unexpected(picture.error());
    pictures.push_back(std::move(*picture));
  }
  if (Result<> r = CheckCardHoldsPictures(input, card); !r) return std::unexpected(r.error());
  if (Result<> r = ClaimReportFolder(report); !r) return std::unexpected(r.error());
  Result<fs::path> card_place = os::ResolvePath(card);
  if (!card_place) return std::unexpected(card_place.error());
  Result<fs::path> report_place = os::ResolvePath(report);
  if (!report_place) return std::unexpected(report_place.error());
  // The card as seen from the report; empty when there is no relative form
  // (another drive), and the links then name the card's place whole.
  const fs::path card_from_report = card_place->lexically_relative(*report_place);
  for (ReportImage& image : input.images) {
    const fs::path file = os::PathFromText(image.file);
    image.picture_url =
        UrlOfPath(card_from_report.empty() ? *card_place / file : card_from_report / file);
  }

  const std::vector<size_t> wanted = ThumbnailImages(input);
  std::vector<Result<prep::ThumbnailFile>> made(wanted.size(), Fail("not run"));
  std::vector<double> frame_times(wanted.size());  // of the clips' frames
  OutputFolders folders(report, card);
  RunParallel(
      wanted.size(), jobs,
      [&](size_t j) {
        const ReportImage& image = input.images[wanted[j]];
        const fs::path relative = ThumbnailPath(image.file);
        if (Result<> r = folders.Make(relative.parent_path()); !r) {
          made[j] = std::unexpected(r.error());
          return;
        }
        if (!image.clip) {
          made[j] = prep::UpdateThumbnailByContent(pictures[wanted[j]], report / relative);
          return;
        }
        Result<ClipThumbnail> clip =
            UpdateClipThumbnail(pictures[wanted[j]], image.clip->best_frame, report / relative);
        if (!clip) {
          made[j] = std::unexpected(clip.error());
          return;
        }
        made[j] = clip->file;
        frame_times[j] = clip->time;
      },
      "thumbnails", progress);

  ReportCounts counts;
  for (size_t j = 0; j < wanted.size(); ++j) {
    if (!made[j]) {
      ++counts.failed;
      std::fprintf(messages, "thumbnail not made: %s\n",
                   PrintableName(made[j].error().message).c_str());
      continue;
    }
    ++(*made[j] == prep::ThumbnailFile::kMade ? counts.made : counts.up_to_date);
    ReportImage& image = input.images[wanted[j]];
    image.thumbnail_url = UrlOfPath(ThumbnailPath(image.file));
    if (image.clip) image.clip->frame_time = frame_times[j];
  }

  for (const ReportPage& page : ReportPages(input)) {
    if (Result<> r = base::ReplaceFileKeepingMode(report / page.name, page.html); !r) {
      return std::unexpected(r.error());
    }
    ++counts.pages;
  }
  return counts;
}

namespace {

// "a, b, c" of up to four names, "a, b, c, d and 3 more" of more.
std::string NameList(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size() && i < 4; ++i) text += (i > 0 ? ", " : "") + names[i];
  if (names.size() > 4) text += " and " + std::to_string(names.size() - 4) + " more";
  return text;
}

// What the report's titles name in place of the card: with several tables,
// their names; with one table over a card that has no name of its own
// ("." or ".."), the names that a merged table's paths start with (the
// first elements of its paths in table order, when there are two or more:
// one card's own table starts with DCIM alone), else the table's own name;
// "" (the card as typed) otherwise.
std::string ReportTitle(const LoadedTables& loaded, const std::string& card) {
  std::vector<std::string> names;
  if (loaded.tables.size() > 1) {
    for (const NamedTable& t : loaded.tables) names.push_back(t.name);
    return NameList(names);
  }
  const std::string clean = base::CleanPath(card);
  const std::string last = os::PathText(os::PathFromText(clean).filename());
  if (last != "." && last != ".." && !last.empty()) return "";
  std::set<std::string> seen;
  for (const results::RunTableRow& row : loaded.tables[0].table.rows) {
    if (row.folder == ".") return loaded.tables[0].name;  // a card's own table, not a merged one
    const std::string first = os::PathText(*os::PathFromText(row.folder).begin());
    if (seen.insert(first).second) names.push_back(first);
  }
  return names.size() < 2 ? loaded.tables[0].name : NameList(names);
}

// The report's events become visits: one per visit and animal label (its
// vote's and the further ones), and each species counts its visits.
void UseVisits(ReportInput& input, const std::vector<VisitPicture>& pictures,
               std::chrono::seconds gap) {
  input.events.clear();
  input.animals = 0;
  // The species whose animals are counted, and whether a detector's
  // "animal" has its page.
  std::set<std::string> counted;
  bool animal_page = false;
  for (const ReportSpecies& s : input.species) {
    if (s.animals) counted.insert(s.label);
    if (s.class_index >= input.classes.size()) animal_page = true;
  }
  for (const Visit& v : GroupVisits(pictures, input.classes, gap)) {
    std::vector<size_t> classes{v.vote.label.class_index};
    for (const VisitObservation& o : v.vote.also) classes.push_back(o.class_index);
    for (size_t k : classes) {
      // Empty visits, and a detector's "animal" without its page, show on no species page.
      if (k == 0 || (k >= input.classes.size() && !animal_page)) continue;
      ReportEvent event;
      event.label = k < input.classes.size() ? input.classes[k] : "animal";
      event.folder = input.images[v.pictures.front()].folder;
      event.first = *std::min_element(v.pictures.begin(), v.pictures.end());
      event.images = static_cast<int64_t>(v.pictures.size());
      event.best = v.pictures.front();
      for (size_t i : v.pictures) {
        if (LabelScore(input.images[i], k) > LabelScore(input.images[event.best], k)) {
          event.best = i;
        }
      }
      event.start = v.start;
      if (counted.contains(event.label)) event.animals = MostAnimals(input, v.pictures);
      if (event.animals) input.animals += *event.animals;
      input.events.push_back(std::move(event));
    }
  }
  for (ReportSpecies& s : input.species) {
    s.events = std::count_if(input.events.begin(), input.events.end(),
                             [&](const ReportEvent& e) { return e.label == s.label; });
    if (s.animals) s.animals = SpeciesAnimals(input.events, s.label);
  }
  input.visits = true;
}

// Each folder's camera's working days, for the folder pages.
void AddWorkingDays(ReportInput& input, const std::vector<EffortPicture>& pictures,
                    std::chrono::seconds gap) {
  std::map<std::string, std::vector<DayCount>> by_camera;
  for (const CameraEffort& e : ComputeEffort(pictures, gap)) {
    std::vector<DayCount>& days = by_camera[e.camera];
    for (size_t d = 0; d < e.working.size(); ++d) {
      days.push_back({e.first_day + std::chrono::days(d), e.working[d] ? 1 : 0});
    }
  }
  for (size_t i = 0; i < pictures.size(); ++i) {
    auto days = by_camera.find(pictures[i].camera);
    if (days != by_camera.end()) input.working_days.emplace(input.images[i].folder, days->second);
  }
}

class HtmlRun : public CommandRun {
 public:
  explicit HtmlRun(const Environment& env) : env_(env), jobs_(os::ProcessorCount()) {}

  void Register(cli::FlagSet& flags) override {
    flags_.Register(flags, env_, true);
    clock_.Register(flags);
    flags.String(
        "card", &card_,
        "the folder the run read (with several tables: the folder of their cards, by name)");
    flags.String("o", &output_, "the report folder to write");
    flags.String("visit-gap", &visit_gap_,
                 "species pages per visit of this gap (as 120s), not per velt's event");
    flags.String("gap", &gap_,
                 "chart each camera's working days, interrupted by gaps longer than this (as 24h)");
    flags.Int("j", &jobs_, "thumbnails made at once");
  }

  std::string Unusable(const std::set<std::string>& given) const override {
    if (!given.contains("card") || card_.empty()) return "flag -card is required";
    if (output_.empty()) return "flag -o needs a folder";
    if (jobs_ < 1) return "-j must be at least 1";
    return "";
  }

  Result<> Run(const std::set<std::string>& given, std::span<const std::string> args) override {
    Result<LoadedTables> loaded = LoadTables(flags_, given, args);
    if (!loaded) return std::unexpected(loaded.error());
    Result<std::vector<bool>> boxed = ReadBesideTables(*loaded);
    if (!boxed) return std::unexpected(boxed.error());
    const std::string title = ReportTitle(*loaded, card_);
    Result<CorrectedTimes> corrected = clock_.Apply(*loaded);
    if (!corrected) return std::unexpected(corrected.error());
    // The rows move out of loaded; only the visits and the effort read
    // them again, else their cells move on.
    results::RunTable table = TakeCombined(*loaded, loaded->tables.size() > 1);
    const bool keep = given.contains("visit-gap") || given.contains("gap");
    std::vector<std::string> files;
    std::vector<results::ImageResult> results;
    files.reserve(table.rows.size());
    results.reserve(table.rows.size());
    for (results::RunTableRow& row : table.rows) {
      files.push_back(keep ? row.file : std::move(row.file));
      results.push_back(keep ? row.result : std::move(row.result));
    }
    if (!keep) std::vector<results::RunTableRow>().swap(table.rows);
    ReportInput input = ReportOf(card_, files, results, loaded->model, *boxed);
    input.title = title;
    size_t at = 0;  // the image's row in table after table
    for (const auto& per_table : corrected->recorded) {
      for (const std::optional<std::chrono::sys_seconds>& r : per_table)
        input.images[at++].recorded = r;
    }
    if (given.contains("visit-gap")) {
      Result<std::chrono::seconds> gap = ParseDurationFlag("visit-gap", visit_gap_);
      if (!gap) return std::unexpected(gap.error());
      UseVisits(input, VisitPictures(table, corrected->cameras), *gap);
    }
    if (given.contains("gap")) {
      Result<std::chrono::seconds> gap = ParseDurationFlag("gap", gap_);
      if (!gap) return std::unexpected(gap.error());
      AddWorkingDays(input, EffortPictures(table, corrected->cameras), *gap);
    }
    Result<ReportCounts> counts =
        WriteReport(input, os::PathFromText(card_), os::PathFromText(output_),
                    static_cast<int>(jobs_), stderr, os::StderrIsTerminal() ? stderr : nullptr);
    if (!counts) return std::unexpected(counts.error());
    *env_.out << CountsText(*counts) << "\n";
    return {};
  }

 private:
  Environment env_;
  TableFlags flags_;
  ClockFlag clock_;
  std::string card_;
  std::string output_ = "velt_report";
  std::string visit_gap_;
  std::string gap_;
  int64_t jobs_;
};

}  // namespace

std::unique_ptr<CommandRun> NewHtml(const Environment& env) {
  return std::make_unique<HtmlRun>(env);
}

}  // namespace velt::exporter
