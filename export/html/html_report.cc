// The HTML report: velt's summary of the tables, thumbnails and pages.
#include "export/html/html_report.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "base/durable_file.h"
#include "base/os.h"
#include "base/path_text.h"
#include "export/html/html_text.h"
#include "export/common/parallel_work.h"
#include "export/common/tables.h"
#include "prep/thumbnail.h"
#include "results/summary.h"

namespace velt::exporter {

namespace fs = std::filesystem;

namespace {

std::optional<std::chrono::sys_seconds> TimeOf(const results::ImageResult& r) {
  if (!r.has_time) return std::nullopt;
  return r.time;
}

}  // namespace

ReportInput ReportOf(std::string_view card_text, const std::vector<std::string>& files,
                     const std::vector<results::ImageResult>& results, const model::ModelDescription& model) {
  // The summary sees the files under the card, as velt's run did.
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (const std::string& f : files) paths.push_back(base::JoinPath(card_text, f));
  const results::Summary summary = ComputeSummary(card_text, paths, results, model);

  ReportInput input;
  input.card = std::string(card_text);
  input.model_name = model.version;
  input.threshold = model.threshold;
  input.classes = model.classes;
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
    const size_t k = column.contains(e.label) ? column[e.label] : 0;
    event.best = e.images.front();
    for (size_t i : e.images) {
      // The highest probability of the label; a NaN never wins.
      if (input.images[i].p[k] > input.images[event.best].p[k]) event.best = i;
      const std::optional<std::chrono::sys_seconds>& t = input.images[i].time;
      if (t && (!event.start || *t < *event.start)) event.start = t;
    }
    input.events.push_back(std::move(event));
  }
  for (size_t k = 1; k < model.classes.size(); ++k) {
    auto it = summary.species.find(model.classes[k]);
    if (it == summary.species.end()) continue;
    const results::SpeciesTally& t = it->second;
    ReportSpecies s;
    s.label = it->first;
    s.class_index = k;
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

Result<ReportCounts> WriteReport(ReportInput& input, const fs::path& card, const fs::path& report,
                                 int jobs, std::FILE* messages, std::FILE* progress) {
  std::error_code ec;
  if (!fs::is_directory(fs::status(card, ec))) return Fail(os::PathText(card) + " is not a folder");
  fs::create_directories(report, ec);
  if (ec) return Fail("create folder " + os::PathText(report) + ": " + ec.message());
  Result<fs::path> card_place = os::ResolvePath(card);
  if (!card_place) return std::unexpected(card_place.error());
  Result<fs::path> report_place = os::ResolvePath(report);
  if (!report_place) return std::unexpected(report_place.error());
  // The card as seen from the report; empty when there is no relative form
  // (another drive), and the links then name the card's place whole.
  const fs::path card_from_report = card_place->lexically_relative(*report_place);
  for (ReportImage& image : input.images) {
    const fs::path file = os::PathFromText(image.file);
    image.picture_url = UrlOfPath(card_from_report.empty() ? *card_place / file : card_from_report / file);
  }

  const std::vector<size_t> wanted = ThumbnailImages(input);
  std::vector<Result<prep::ThumbnailFile>> made(wanted.size(), Fail("not run"));
  RunParallel(
      wanted.size(), jobs,
      [&](size_t j) {
        const ReportImage& image = input.images[wanted[j]];
        const fs::path thumbnail = report / ThumbnailPath(image.file);
        std::error_code folder_ec;
        fs::create_directories(thumbnail.parent_path(), folder_ec);
        if (folder_ec) {
          made[j] = Fail("create folder " + os::PathText(thumbnail.parent_path()) + ": " + folder_ec.message());
          return;
        }
        made[j] = prep::UpdateThumbnail(card / os::PathFromText(image.file), thumbnail);
      },
      "thumbnails", progress);

  ReportCounts counts;
  for (size_t j = 0; j < wanted.size(); ++j) {
    if (!made[j]) {
      ++counts.failed;
      std::fprintf(messages, "thumbnail not made: %s\n", made[j].error().message.c_str());
      continue;
    }
    ++(*made[j] == prep::ThumbnailFile::kMade ? counts.made : counts.up_to_date);
    ReportImage& image = input.images[wanted[j]];
    image.thumbnail_url = UrlOfPath(ThumbnailPath(image.file));
  }

  for (const ReportPage& page : ReportPages(input)) {
    if (Result<> r = base::ReplaceFileDurably(report / page.name, page.html); !r) return std::unexpected(r.error());
    ++counts.pages;
  }
  return counts;
}

namespace {

class HtmlRun : public CommandRun {
 public:
  explicit HtmlRun(const Environment& env) : env_(env), jobs_(os::ProcessorCount()) {}

  void Register(cli::FlagSet& flags) override {
    flags_.Register(flags, env_, true);
    flags.String("card", &card_, "the folder the run read (with several tables: the folder of their cards, by name)");
    flags.String("o", &output_, "the report folder to write");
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
    const results::RunTable table = Combined(*loaded, loaded->tables.size() > 1);
    std::vector<std::string> files;
    std::vector<results::ImageResult> results;
    files.reserve(table.rows.size());
    results.reserve(table.rows.size());
    for (const results::RunTableRow& row : table.rows) {
      files.push_back(row.file);
      results.push_back(row.result);
    }
    ReportInput input = ReportOf(card_, files, results, loaded->model);
    Result<ReportCounts> counts = WriteReport(input, os::PathFromText(card_), os::PathFromText(output_),
                                              static_cast<int>(jobs_), stderr,
                                              os::StderrIsTerminal() ? stderr : nullptr);
    if (!counts) return std::unexpected(counts.error());
    *env_.out << CountsText(*counts) << "\n";
    return {};
  }

 private:
  Environment env_;
  TableFlags flags_;
  std::string card_;
  std::string output_ = "velt_report";
  int64_t jobs_;
};

}  // namespace

std::unique_ptr<CommandRun> NewHtml(const Environment& env) { return std::make_unique<HtmlRun>(env); }

}  // namespace velt::exporter
