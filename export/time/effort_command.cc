// velt-export effort: the cameras' working days as camtrapR's
// camera-operation table, and a table per camera beside it.
#include <algorithm>
#include <cstdio>
#include <map>

#include "export/common/output_check.h"
#include "base/number_text.h"
#include "export/common/tables.h"
#include "export/time/clock_flag.h"
#include "export/time/duration.h"
#include "export/time/time_commands.h"
#include "export/time/visit_table.h"
#include "results/csv.h"
#include "results/time_format.h"

namespace velt::exporter {
namespace {

// PATH without a final ".csv", then suffix.
std::string Beside(std::string path, std::string_view suffix) {
  // Turns "out.csv" into "out-cameras.csv" and "out" into the same. The length test keeps a path
  // that is just ".csv" whole, so the result does not lose its name.
  if (path.size() > 4 && path.ends_with(".csv")) path.resize(path.size() - 4);
  return path + std::string(suffix);
}

std::string Rate(double v) { return base::FixedText(v, 2); }

// One run of the effort command. Run settles the flags and output paths first, then loads the
// tables, corrects their times, derives effort and visits from the same combined table, and writes
// two CSV files followed by a summary line.
class EffortRun : public CommandRun {
 public:
  explicit EffortRun(const Environment& env) : env_(env) {}

  void Register(cli::FlagSet& flags) override {
    flags_.Register(flags, env_, true);
    clock_.Register(flags);
    flags.String("gap", &gap_,
                 "a gap longer than this between two pictures of a camera interrupts "
                 "its working days");
    flags.String("visit-gap", &visit_gap_, "the visits' gap, for the detection rates");
    flags.String("o", &output_,
                 "the camera-operation table to write (and OUT-cameras.csv beside it)");
  }

  std::string Unusable(const std::set<std::string>& given) const override {
    // An empty string means the flags can be used; an empty value for -o is refused like a missing
    // one.
    return given.contains("o") && !output_.empty() ? "" : "-o: give the effort table to write";
  }

  Result<> Run(const std::set<std::string>& given, std::span<const std::string> args) override {
    Result<std::chrono::seconds> gap = ParseDurationFlag("gap", gap_);
    if (!gap) return std::unexpected(gap.error());
    Result<std::chrono::seconds> visit_gap = ParseDurationFlag("visit-gap", visit_gap_);
    if (!visit_gap) return std::unexpected(visit_gap.error());
    std::vector<ReadFile> inputs = FilesRead(flags_, env_, args);
    // The clock file is read as well, so it belongs to the inputs that the output paths are
    // checked against.
    if (!clock_.path.empty()) inputs.push_back({"clock file", clock_.path});
    // Both output paths are checked before the tables are loaded, so an unsuitable one stops the
    // command before the long work.
    for (const std::string& out : {output_, Beside(output_, "-cameras.csv")}) {
      if (Result<> r = CheckOutputFile("CSV", out, inputs); !r) return r;
    }
    Result<LoadedTables> loaded = LoadTables(flags_, given, args);
    if (!loaded) return std::unexpected(loaded.error());
    // Has to run before Combined: it corrects the times inside loaded, and both the effort and the
    // visits below are computed from the combined table.
    Result<CorrectedTimes> corrected = clock_.Apply(*loaded);
    if (!corrected) return std::unexpected(corrected.error());
    // Uses the same condition for the prefix as ClockPictures, so that files and folders carry the
    // same names in both.
    const results::RunTable all = Combined(*loaded, loaded->tables.size() > 1);
    const std::vector<CameraEffort> efforts =
        ComputeEffort(EffortPictures(all, corrected->cameras), *gap);
    const std::vector<std::string>& classes = loaded->model.classes;
    const std::vector<VisitPicture> pictures = VisitPictures(all, corrected->cameras);
    const std::vector<Visit> visits = GroupVisits(pictures, classes, *visit_gap);

    // Visits per camera and label: the vote's label and the further ones;
    // the labels are the classes after "empty", and a detector's "animal".
    std::map<std::string, std::map<std::string, int64_t>> seen;
    std::vector<std::string> labels(classes.begin() + 1, classes.end());
    // Adds a label not yet listed at the end of labels. The header can therefore be built only
    // after all visits have been counted, or it would lack columns that the rows have.
    auto count = [&](const std::string& camera, const std::string& label) {
      ++seen[camera][label];
      if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(label);
    };
    for (const Visit& v : visits) {
      // A visit whose vote is class 0 adds nothing for the vote itself, but its further
      // observations are still counted.
      if (v.vote.label.class_index != 0) count(v.camera, v.vote.label.label);
      for (const VisitObservation& o : v.vote.also) count(v.camera, o.label);
    }
    std::string cameras;
    std::vector<std::string> header{"camera",      "first_day",     "last_day",
                                    "trap_nights", "interruptions", "pictures",
                                    "before_2000", "clock_resets",  "overlaps"};
    // Each label takes two columns, a count and a rate. The rows below go through labels in the
    // same order, which keeps the cells under their headings.
    for (const std::string& label : labels) {
      header.push_back("visits." + label);
      header.push_back("per100." + label);
    }
    results::AppendCsvRecord(cameras, header);
    for (const CameraEffort& e : efforts) {
      std::string resets, overlaps;
      // Joins the entries with "|" so that any number of them fits in one cell; none leaves the
      // cell empty.
      for (const std::string& r : e.clock_resets) resets += (resets.empty() ? "" : "|") + r;
      for (const std::string& o : e.overlaps) overlaps += (overlaps.empty() ? "" : "|") + o;
      std::vector<std::string> cells{e.camera,
                                     results::FormatDate(std::chrono::sys_seconds(e.first_day)),
                                     results::FormatDate(std::chrono::sys_seconds(e.last_day)),
                                     std::to_string(e.trap_nights),
                                     std::to_string(e.interruptions),
                                     std::to_string(e.placed),
                                     std::to_string(e.before_2000),
                                     resets,
                                     overlaps};
      // Looking up a camera without visits creates an empty map, and a missing label in it reads
      // as 0, so every row has its full set of columns.
      std::map<std::string, int64_t>& n = seen[e.camera];
      for (const std::string& label : labels) {
        const int64_t k = n[label];
        cells.push_back(std::to_string(k));
        // Visits per 100 trap-nights: 3 visits in 4 nights come to 75. The divisor is at least 1,
        // because ComputeEffort returns only cameras with a placed picture, and that picture's day
        // counts as working.
        cells.push_back(Rate(100.0 * static_cast<double>(k) / static_cast<double>(e.trap_nights)));
      }
      results::AppendCsvRecord(cameras, cells);
      // The notes repeat what the cells hold, one line per overlap and reset, and are left out
      // when there is no error stream.
      if (env_.err != nullptr) {
        for (const std::string& o : e.overlaps) {
          *env_.err << "velt-export: camera " << e.camera << ": " << o << "\n";
        }
        for (const std::string& r : e.clock_resets) {
          *env_.err << "velt-export: camera " << e.camera << ": the clock went back at " << r
                    << "\n";
        }
      }
    }
    const std::string beside = Beside(output_, "-cameras.csv");
    // The operation table is written first; if the second file then fails, the command returns
    // that error and prints no summary.
    if (Result<> r = WriteWhole(output_, CameraOperationTable(efforts)); !r) return r;
    if (Result<> r = WriteWhole(beside, cameras); !r) return r;
    // Nights are summed over the cameras, so two cameras working on the same day add two.
    int64_t nights = 0;
    for (const CameraEffort& e : efforts) nights += e.trap_nights;
    *env_.out << PrintableName(output_) << ": " << efforts.size() << " camera"
              << (efforts.size() == 1 ? "" : "s") << ", " << nights << " trap-nights (gap "
              << DurationText(*gap) << "); " << beside
              << ": their days, interruptions and detection rates\n";
    return {};
  }

 private:
  Environment env_;
  TableFlags flags_;
  ClockFlag clock_;
  // The defaults are text because Run parses them exactly like given values; a new default must be
  // in a form that ParseDuration accepts.
  std::string gap_ = "24h";
  std::string visit_gap_ = "120s";
  std::string output_;
};

}  // namespace

std::unique_ptr<CommandRun> NewEffort(const Environment& env) {
  return std::make_unique<EffortRun>(env);
}

}  // namespace velt::exporter
