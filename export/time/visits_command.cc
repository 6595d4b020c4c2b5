// velt-export visits: a row per visit of the tables' cameras.
#include "export/common/output_check.h"
#include "export/common/tables.h"
#include "export/time/box_counts.h"
#include "export/time/clock_flag.h"
#include "export/time/duration.h"
#include "export/time/time_commands.h"
#include "export/time/visit_table.h"

namespace velt::exporter {

namespace {

class VisitsRun : public CommandRun {
 public:
  explicit VisitsRun(const Environment& env) : env_(env) {}

  void Register(cli::FlagSet& flags) override {
    flags_.Register(flags, env_, true);
    clock_.Register(flags);
    flags.String("visit-gap", &visit_gap_,
                 "a new visit after a gap longer than this between two pictures of a camera");
    flags.String("o", &output_, "the visits table to write");
  }

  std::string Unusable(const std::set<std::string>& given) const override {
    return given.contains("o") && !output_.empty() ? "" : "-o: give the visits table to write";
  }

  Result<> Run(const std::set<std::string>& given, std::span<const std::string> args) override {
    Result<std::chrono::seconds> gap = ParseDurationFlag("visit-gap", visit_gap_);
    if (!gap) return std::unexpected(gap.error());
    std::vector<ReadFile> inputs = FilesRead(flags_, env_, args);
    if (!clock_.path.empty()) inputs.push_back({"clock file", clock_.path});
    if (Result<> r = CheckOutputFile("CSV", output_, inputs); !r) return r;
    Result<LoadedTables> loaded = LoadTables(flags_, given, args);
    if (!loaded) return std::unexpected(loaded.error());
    Result<CorrectedTimes> corrected = clock_.Apply(*loaded);
    if (!corrected) return std::unexpected(corrected.error());
    const results::RunTable all = Combined(*loaded, loaded->tables.size() > 1);
    const std::vector<VisitPicture> pictures = VisitPictures(all, corrected->cameras);
    const std::vector<std::string>& classes = loaded->model.classes;
    const std::vector<Visit> visits = GroupVisits(pictures, classes, *gap);
    Result<std::vector<std::optional<int64_t>>> counts = AnimalCounts(*loaded);
    if (!counts) return std::unexpected(counts.error());
    if (Result<> r = WriteWhole(output_, VisitsTableText(visits, pictures, classes, *counts)); !r) {
      return r;
    }
    std::set<std::string> cameras;
    for (const Visit& v : visits) cameras.insert(v.camera);
    *env_.out << PrintableName(output_) << ": " << visits.size() << " visit"
              << (visits.size() == 1 ? "" : "s") << " of " << cameras.size() << " camera"
              << (cameras.size() == 1 ? "" : "s") << " (gap " << DurationText(*gap) << ")\n";
    return {};
  }

 private:
  Environment env_;
  TableFlags flags_;
  ClockFlag clock_;
  std::string visit_gap_ = "120s";
  std::string output_;
};

}  // namespace

std::unique_ptr<CommandRun> NewVisits(const Environment& env) {
  return std::make_unique<VisitsRun>(env);
}

}  // namespace velt::exporter
