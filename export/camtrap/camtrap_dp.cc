// velt-export camtrap-dp: the command around the package's mapping.
#include "export/camtrap/camtrap_dp.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "base/os.h"
#include "export/camtrap/camtrap_tables.h"
#include "export/camtrap/deployments_file.h"
#include "export/camtrap/names_file.h"
#include "export/common/output_check.h"
#include "export/common/package_folder.h"
#include "export/camtrap/project_file.h"
#include "export/common/beside_tables.h"
#include "export/common/tables.h"
#include "export/time/clock_flag.h"
#include "export/time/duration.h"
#include "export/time/visits.h"
#include "results/csv.h"
#include "results/summary.h"

namespace velt::exporter {
namespace {

namespace fs = std::filesystem;
using std::chrono::sys_seconds;

// The most a deployments, project or names file may hold.
constexpr uint64_t kMaxUserFile = 16 << 20;

std::string CsvText(const std::vector<std::vector<std::string>>& records) {
  std::string out;
  for (const std::vector<std::string>& r : records) results::AppendCsvRecord(out, r);
  return out;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(os::PathFromText(path), ec));
}

// The file beside the package folder: the folder's path with suffix.
std::string Beside(std::string folder, std::string_view suffix) {
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == os::Separator())) {
    folder.pop_back();
  }
  return folder + std::string(suffix);
}

// When the newest of the tables was written: the time of its labels.
sys_seconds TablesTime(const LoadedTables& loaded) {
  sys_seconds newest{};
  for (const NamedTable& t : loaded.tables) {
    std::error_code ec;
    fs::file_time_type m = fs::last_write_time(os::PathFromText(t.path), ec);
    if (ec) continue;
    sys_seconds s = std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(m));
    if (s > newest) newest = s;
  }
  return newest;
}

// "X and N more" of a list of names, each quoted.
std::string Some(const std::vector<std::string>& names) {
  std::string text = Quote(names[0]);
  if (names.size() > 1) text += " and " + std::to_string(names.size() - 1) + " more";
  return text;
}

class CamtrapDpRun : public CommandRun {
 public:
  explicit CamtrapDpRun(const Environment& env) : env_(env) {}

  void Register(cli::FlagSet& flags) override {
    flags_.Register(flags, env_, true);
    clock_.Register(flags);
    flags.String("deployments", &deployments_,
                 "the deployments file: a row per folder with latitude, longitude and utcOffset "
                 "(without it: a template)");
    flags.String(
        "project", &project_,
        "the project file: titles, contributors, sampling design (without it: a template)");
    flags.String("names", &names_,
                 "a CSV of labels and their scientificName (without it: the labels)");
    flags.String("o", &output_, "the package folder, replaced whole");
    flags.String("visit-gap", &visit_gap_,
                 "event-level observations are visits of this gap (as 120s), not velt's events");
    flags.String("media-root", &media_root_,
                 "a relative folder in front of every picture's path (the package's media folder)");
    flags.String("media-url", &media_url_, "a URL in front of every picture's path");
  }

  std::string Unusable(const std::set<std::string>& given) const override {
    if (given.contains("media-root") && given.contains("media-url")) {
      return "give -media-root or -media-url, not both";
    }
    std::string root = media_root_;
    while (root.ends_with('/')) root.pop_back();
    if (given.contains("media-root") && !IsPackagePath(root + "/x")) {
      return "-media-root " + Quote(media_root_) +
             ": a relative path without \"..\" and without a leading \".\", \"/\" or \"~\"";
    }
    if (given.contains("media-url") &&
        (media_url_.find("://") == std::string::npos || !IsPackagePath(media_url_) ||
         media_url_.find_first_of(" \t\r\n\"<>\\") != std::string::npos)) {
      return "-media-url " + Quote(media_url_) + ": a URL such as https://example.org/card7/";
    }
    if (output_.empty()) return "-o: the package folder may not be \"\"";
    return "";
  }

  // NOLINTNEXTLINE(readability-function-size): 130 lines since the clocks and visits came; to be split
  Result<> Run(const std::set<std::string>& given, std::span<const std::string> args) override {
    if (Result<> r = CheckOutputs(args); !r) return r;
    Result<LoadedTables> loaded = LoadTables(flags_, given, args);
    if (!loaded) return std::unexpected(loaded.error());
    Result<CorrectedTimes> corrected = clock_.Apply(*loaded);
    if (!corrected) return std::unexpected(corrected.error());
    Result<std::vector<bool>> boxed = ReadBesideTables(*loaded);
    if (!boxed) return std::unexpected(boxed.error());
    CardRun run = MakeRun(*loaded, *corrected, *boxed);
    std::vector<std::vector<std::optional<sys_seconds>>>().swap(corrected->recorded);  // in run
    std::vector<std::string> folders;  // in the order the run first names them
    std::set<std::string> seen;
    for (const CardImage& i : run.images) {
      if (seen.insert(i.folder).second) folders.push_back(i.folder);
    }

    // The user's files; templates for those that are missing, once both
    // have been read.
    std::vector<std::string> warnings;  // on cells of the user's files
    std::optional<DeploymentsFile> deployments;
    std::string no_deployments;  // why a deployments template is needed
    if (deployments_.empty()) {
      no_deployments = "-deployments not given";
    } else if (!Exists(deployments_)) {
      no_deployments = "the deployments file " + deployments_ + " does not exist";
    } else {
      Result<std::string> text = os::ReadFile(os::PathFromText(deployments_), kMaxUserFile);
      if (!text) return std::unexpected(text.error());
      Result<DeploymentsFile> d = ParseDeploymentsFile(deployments_, *text, folders);
      if (!d) return std::unexpected(d.error());
      deployments = std::move(*d);
      warnings = deployments->warnings;
      const std::vector<std::string>& absent = deployments->missing_folders;
      if (!absent.empty()) {
        no_deployments = deployments_ + " has no row for the folder" +
                         (absent.size() > 1 ? "s " : " ") + Some(absent);
      }
    }
    std::optional<ProjectFile> project;
    std::string no_project;  // why a project template is needed
    if (project_.empty()) {
      no_project = "-project not given";
    } else if (!Exists(project_)) {
      no_project = "the project file " + project_ + " does not exist";
    } else {
      Result<std::string> text = os::ReadFile(os::PathFromText(project_), kMaxUserFile);
      if (!text) return std::unexpected(text.error());
      Result<ProjectFile> p = ParseProjectFile(project_, *text);
      if (!p) return std::unexpected(p.error());
      project = std::move(*p);
    }
    std::string missing;               // what is missing and what was done about it
    std::vector<std::string> to_give;  // the flags to give then
    if (!no_deployments.empty()) {
      Result<std::string> done =
          WriteTemplate(Beside(output_, "-deployments.csv"),
                        DeploymentsTemplate(folders, deployments ? &*deployments : nullptr),
                        " with a row for each of the run's " + std::to_string(folders.size()) +
                            " folder" + (folders.size() == 1 ? "" : "s"));
      if (!done) return std::unexpected(done.error());
      missing += no_deployments + ": " + *done + "; ";
      to_give.push_back("-deployments");
    }
    if (!no_project.empty()) {
      Result<std::string> done =
          WriteTemplate(Beside(output_, "-project.json"), kProjectTemplate, "");
      if (!done) return std::unexpected(done.error());
      missing += no_project + ": " + *done + "; ";
      to_give.push_back("-project");
    }
    if (!to_give.empty()) {
      bool two = to_give.size() == 2;
      return Fail(missing +
                  (two ? "fill them in, then give them as " : "fill it in, then give it as ") +
                  to_give[0] + (two ? " and " + to_give[1] : ""));
    }
    TaxonNames names;
    if (!names_.empty()) {
      Result<std::string> text = os::ReadFile(os::PathFromText(names_), kMaxUserFile);
      if (!text) return std::unexpected(text.error());
      Result<TaxonNames> n = ParseNamesFile(names_, *text, &warnings);
      if (!n) return std::unexpected(n.error());
      names = std::move(*n);
    }
    for (const std::string& w : warnings) {
      const std::string line = "warning: " + PrintableName(w) + "\n";
      std::fwrite(line.data(), 1, line.size(), stderr);
    }

    // A clock brought to one offset cannot be published with another.
    for (const FolderClock& c : corrected->clock.rows) {
      if (!c.utc_offset_minutes) continue;
      for (const DeploymentSettings& d : deployments->rows) {
        if (SlashedFolder(d.folder) == SlashedFolder(c.folder) &&
            d.offset_minutes != *c.utc_offset_minutes) {
          return Fail(c.where + ": folder " + c.folder + ": utcOffset " +
                      FormatUtcOffset(*c.utc_offset_minutes) + " is not " + deployments_ + ":" +
                      std::to_string(d.line) + "'s " + FormatUtcOffset(d.offset_minutes));
        }
      }
    }
    if (given.contains("visit-gap")) {
      Result<std::chrono::seconds> gap = ParseDurationFlag("visit-gap", visit_gap_);
      if (!gap) return std::unexpected(gap.error());
      UseVisits(run, *deployments, *gap);
    }

    PackageOptions options;
    options.media_root = media_root_;
    options.media_url = media_url_;
    options.now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    Result<CamtrapPackage> package =
        BuildCamtrapPackage(run, *deployments, *project, names, options);
    if (!package) return std::unexpected(package.error());
    run = CardRun();  // the run's images go before the package's texts come
    Result<std::string> json = json::Encode(package->datapackage);
    if (!json) return std::unexpected(json.error());
    // The tables' texts move into the folder's list, uncopied.
    const int64_t deployment_count = static_cast<int64_t>(package->deployments.size()) - 1;
    const int64_t media_count = static_cast<int64_t>(package->media.size()) - 1;
    const int64_t observation_count = static_cast<int64_t>(package->observations.size()) - 1;
    std::vector<PackageFile> files;
    files.reserve(4);
    files.emplace_back("datapackage.json", std::move(*json) + "\n");
    files.emplace_back("deployments.csv", package->deployments.TakeText());
    files.emplace_back("media.csv", package->media.TakeText());
    files.emplace_back("observations.csv", package->observations.TakeText());
    if (Result<> r = WritePackageFolder(os::PathFromText(output_), files); !r) return r;
    const std::string left_out = Beside(output_, "-left-out.csv");
    if (!package->left_out.empty()) {
      std::vector<std::vector<std::string>> rows{{"file", "reason"}};
      for (const LeftOutImage& i : package->left_out) rows.push_back({i.file, i.reason});
      if (Result<> r = WriteWhole(left_out, CsvText(rows)); !r) return r;
    } else if (Exists(left_out)) {
      std::error_code ec;
      fs::remove(os::PathFromText(left_out), ec);
      if (ec) return Fail("remove " + left_out + ": " + ec.message());
    }
    Report(*package, deployment_count, media_count, observation_count, left_out);
    return {};
  }

 private:
  // The run as the package's mapping takes it: one table of all (several
  // tables each under its name) with the boxes and clips beside them,
  // velt's events and clock check of it. The rows move out of loaded.
  CardRun MakeRun(LoadedTables& loaded, const CorrectedTimes& corrected,
                  const std::vector<bool>& boxed) const {
    results::RunTable all = TakeCombined(loaded, loaded.tables.size() > 1);
    CardRun run;
    run.classes = loaded.model.classes;
    const model::ModelDescription& model = loaded.model;
    run.detector = model.io && model.io->output.IsDetector();
    if (run.detector) run.categories = model.io->output.categories;
    // The rows hold the boxes and clips of the tables beside them: per
    // image its boxes where its table has a box table, and the clips.
    if (std::find(boxed.begin(), boxed.end(), true) != boxed.end()) {
      run.boxes.resize(all.rows.size());
      for (size_t i = 0; i < all.rows.size(); ++i) {
        if (boxed[i]) run.boxes[i] = all.rows[i].result.boxes;
      }
    }
    for (size_t i = 0; i < all.rows.size(); ++i) {
      if (all.rows[i].result.clip) run.clips.emplace(i, *all.rows[i].result.clip);
    }
    run.model_name = loaded.model.version;
    run.threshold = loaded.model.threshold;
    run.classified_at = TablesTime(loaded);
    std::vector<std::string> files;
    std::vector<results::ImageResult> results;
    for (const auto& table : corrected.recorded) {
      run.recorded.insert(run.recorded.end(), table.begin(), table.end());
    }
    run.images.reserve(all.rows.size());
    files.reserve(all.rows.size());
    results.reserve(all.rows.size());
    for (results::RunTableRow& r : all.rows) {
      CardImage image{r.file,         r.folder,       std::nullopt,
                      r.result.label, r.result.probs, r.result.error};
      if (r.result.has_time) image.time = r.result.time;
      run.images.push_back(std::move(image));
      // The folder cell as the summary's folder, whichever separator the
      // table was written with.
      std::string file = "card";
      if (r.folder != ".") file += os::Separator() + r.folder;
      file += os::Separator() + r.file.substr(r.folder == "." ? 0 : r.folder.size() + 1);
      files.push_back(std::move(file));
      results.push_back(std::move(r.result));
    }
    std::vector<results::RunTableRow>().swap(all.rows);
    const results::Summary summary = results::ComputeSummary("card", files, results, loaded.model);
    // The summary writes folders with this platform's separator; the run
    // keeps the table's folder cells ("DCIM/100CAM" read on Windows).
    std::map<std::string, std::string> folder_cell;
    for (size_t i = 0; i < summary.image_folders.size() && i < run.images.size(); ++i) {
      folder_cell.emplace(summary.image_folders[i], run.images[i].folder);
    }
    auto cell = [&](const std::string& folder) {
      auto c = folder_cell.find(folder);
      return c == folder_cell.end() ? folder : c->second;
    };
    for (const results::Event& e : summary.events)
      run.events.push_back(CardEvent{cell(e.folder), e.label, e.images});
    for (const std::string& f : summary.unset_clock) run.unset_clock.insert(cell(f));
    return run;
  }

  // Refuses a run whose package files or left-out list would replace one
  // of its inputs, or a file that is not a regular one.
  Result<> CheckOutputs(std::span<const std::string> args) const {
    std::vector<ReadFile> inputs = FilesRead(flags_, env_, args);
    if (!deployments_.empty()) inputs.push_back({"deployments file", deployments_});
    if (!project_.empty()) inputs.push_back({"project file", project_});
    if (!names_.empty()) inputs.push_back({"names file", names_});
    if (!clock_.path.empty()) inputs.push_back({"clock file", clock_.path});
    const fs::path folder = os::PathFromText(output_);
    for (const char* name :
         {"datapackage.json", "deployments.csv", "media.csv", "observations.csv"}) {
      if (Result<> r = CheckOutputFile("package file", os::PathText(folder / name), inputs); !r)
        return r;
    }
    // The templates are written only where nothing is: the filled-in one
    // is read back under the same name.
    return CheckOutputFile("list", Beside(output_, "-left-out.csv"), inputs);
  }

  // Replaces run's events by the visits of each deployment (the folders of
  // one deploymentID together).
  static void UseVisits(CardRun& run, const DeploymentsFile& deployments,
                        std::chrono::seconds gap) {
    CameraMap cameras;
    for (const DeploymentSettings& d : deployments.rows) {
      cameras.by_folder[SlashedFolder(d.folder)] = d.deployment_id;
    }
    std::vector<VisitPicture> pictures;
    pictures.reserve(run.images.size());
    for (const CardImage& i : run.images) {
      pictures.push_back(
          {cameras.CameraOf(i.folder), i.file, i.time, i.error.empty() ? i.label : "", i.p});
    }
    run.events.clear();
    run.event_also.clear();
    for (const Visit& v : GroupVisits(pictures, run.classes, gap)) {
      std::vector<size_t> images = v.pictures;
      std::sort(images.begin(), images.end());
      run.events.push_back(
          CardEvent{run.images[v.pictures.front()].folder, v.vote.label.label, std::move(images)});
      std::vector<std::string> also;
      also.reserve(v.vote.also.size());
      for (const VisitObservation& o : v.vote.also) also.push_back(o.label);
      run.event_also.push_back(std::move(also));
    }
    run.visit_gap = DurationText(gap);
  }

  // Writes a template at path unless a file is there; says what was done.
  static Result<std::string> WriteTemplate(const std::string& path, std::string_view text,
                                           const std::string& what) {
    if (Exists(path)) return "the template " + path + " exists already and is left as it is";
    if (Result<> r = WriteWhole(path, text); !r) return std::unexpected(r.error());
    return "wrote the template " + path + what;
  }

  // What the package holds (its tables' records counted before they went
  // into its files), and what did not go into it.
  void Report(const CamtrapPackage& p, int64_t deployments, int64_t media, int64_t observations,
              const std::string& left_out) const {
    std::ostream& out = *env_.out;
    out << PrintableName(output_) << ": " << deployments << " deployments, " << media
        << " media, " << observations << " observations (" << p.event_observations
        << " of events)\n";
    if (!p.left_out.empty()) {
      out << p.left_out.size() << (p.left_out.size() == 1 ? " image is" : " images are")
          << " not in the package; " << PrintableName(left_out) << " lists them with the reason\n";
    }
    if (!p.empty_folders.empty()) {
      out << "folders without a deployment (no picture with a capture time, no dates):";
      for (const std::string& f : p.empty_folders) out << " " << PrintableName(f);
      out << "\n";
    }
    if (!p.unnamed_labels.empty()) {
      out << "labels without a scientific name (give them in -names), written as they are:";
      for (const std::string& l : p.unnamed_labels) out << " " << PrintableName(l);
      out << "\n";
    }
  }

  Environment env_;
  TableFlags flags_;
  ClockFlag clock_;
  std::string deployments_;
  std::string project_;
  std::string names_;
  std::string output_ = "camtrap-dp";
  std::string media_root_;
  std::string media_url_;
  std::string visit_gap_;
};

}  // namespace

std::unique_ptr<CommandRun> NewCamtrapDp(const Environment& env) {
  return std::make_unique<CamtrapDpRun>(env);
}

}  // namespace velt::exporter
