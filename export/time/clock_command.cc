// velt-export clock: the clock file's template, from the tables.
#include <filesystem>
#include <system_error>

#include "base/os.h"
#include "export/common/tables.h"
#include "export/time/clock_file.h"
#include "export/time/clock_flag.h"
#include "export/time/time_commands.h"
#include "results/summary.h"

namespace velt::exporter {
namespace {

// The folders whose clock looks unset, by velt's check over all tables.
std::vector<std::string> UnsetClock(const LoadedTables& loaded) {
  const results::RunTable all = Combined(loaded, loaded.tables.size() > 1);
  std::vector<std::string> files;
  std::vector<results::ImageResult> results;
  for (const results::RunTableRow& r : all.rows) {
    // The made-up root "card" matches the folder passed to ComputeSummary. files and results are
    // filled together, so one index means the same picture in both.
    files.push_back(std::string("card") + os::Separator() + r.file);
    results.push_back(r.result);
  }
  const results::Summary summary = results::ComputeSummary("card", files, results, loaded.model);
  std::vector<std::string> unset;
  for (const std::string& f : summary.unset_clock) {
    // The summary's folder in the tables' own spelling.
    for (const results::RunTableRow& r : all.rows) {
      // Separators are ignored in the match, but the row's own spelling is returned, because
      // ClockTemplate looks folders up by exact text. The first matching row is enough, and the
      // break keeps the folder from being added once per picture.
      if (SlashedFolder(r.folder) == SlashedFolder(f)) {
        unset.push_back(r.folder);
        break;
      }
    }
  }
  return unset;
}

class ClockRun : public CommandRun {
 public:
  explicit ClockRun(const Environment& env) : env_(env) {}

  void Register(cli::FlagSet& flags) override {
    flags_.Register(flags, env_, false);
    flags.String("o", &output_, "the clock file to write; an existing file is left alone");
  }

  std::string Unusable(const std::set<std::string>& given) const override {
    // An empty return means the flags are usable. Both tests are needed, since -o can be given
    // with an empty value.
    return given.contains("o") && !output_.empty() ? "" : "-o: give the clock file to write";
  }

  Result<> Run(const std::set<std::string>& given, std::span<const std::string> args) override {
    Result<LoadedTables> loaded = LoadTables(flags_, given, args);
    if (!loaded) return std::unexpected(loaded.error());
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // existing and is left alone. Passing ec keeps a failed query from throwing.
    if (std::filesystem::exists(std::filesystem::symlink_status(os::PathFromText(output_), ec))) {
      return Fail(output_ + " exists already: fill it in, or remove it for a new template");
    }
    const std::vector<ClockPicture> pictures = ClockPictures(*loaded);
    if (Result<> r = WriteWhole(output_, ClockTemplate(pictures, UnsetClock(*loaded))); !r)
      return r;
    size_t folders = 0;
    std::set<std::string> seen;
    // insert reports true only for a new folder, which adds 1. Pictures in folders a, a, b give 2,
    // the same number of rows as ClockTemplate writes, since it also groups by the exact folder
    // text.
    for (const ClockPicture& p : pictures) folders += seen.insert(p.folder).second;
    *env_.out << PrintableName(output_) << ": a row for each of " << folders << " folder"
              << (folders == 1 ? "" : "s") << "; fill in offset, reference pictures, timeZone or "
              << "dayMonthSwap where a clock was wrong, then give it as -clock\n";
    return {};
  }

 private:
  Environment env_;
  TableFlags flags_;
  std::string output_;
};

}  // namespace

std::unique_ptr<CommandRun> NewClock(const Environment& env) {
  return std::make_unique<ClockRun>(env);
}

}  // namespace velt::exporter
