// The summary command.
#include "export/summary.h"

#include <sstream>

#include "base/os.h"
#include "export/common/beside_tables.h"
#include "export/time/clock_flag.h"
#include "results/summary.h"

namespace velt::exporter {
namespace {

// field is a pointer to member, so one loop serves for names and paths. Two tables named A and B
// give "A, B"; no tables give an empty text.
std::string JoinedWith(const std::vector<NamedTable>& tables, std::string NamedTable::*field) {
  std::string text;
  for (const NamedTable& t : tables) text += (text.empty() ? "" : ", ") + t.*field;
  return text;
}

class SummaryRun : public CommandRun {
 public:
  explicit SummaryRun(const Environment& env) : env_(env) {}

  void Register(cli::FlagSet& flags) override {
    flags_.Register(flags, env_, true);
    clock_.Register(flags);
  }

  Result<> Run(const std::set<std::string>& given, std::span<const std::string> args) override {
    Result<LoadedTables> loaded = LoadTables(flags_, given, args);
    if (!loaded) return std::unexpected(loaded.error());
    // Only an error of Apply is looked at here; it stops the run before anything is printed.
    Result<CorrectedTimes> corrected = clock_.Apply(*loaded);
    if (!corrected) return std::unexpected(corrected.error());
    // The vector itself is not used, but an error in reading these tables must also come before
    // the output.
    if (Result<std::vector<bool>> beside = ReadBesideTables(*loaded); !beside) {
      return std::unexpected(beside.error());
    }
    *env_.out << Summarize(*loaded).text;
    return {};
  }

 private:
  Environment env_;
  TableFlags flags_;
  ClockFlag clock_;
};

}  // namespace

TablesSummary Summarize(const LoadedTables& loaded) {
  const bool several = loaded.tables.size() > 1;
  const std::string root = JoinedWith(loaded.tables, &NamedTable::name);
  // The paths of Combined(loaded, several) under root, made without a
  // combined copy of the rows.
  size_t count = 0;
  // Counted first so that both vectors are allocated once for the rows of all tables.
  for (const NamedTable& t : loaded.tables) count += t.table.rows.size();
  std::vector<std::string> files;
  std::vector<results::ImageResult> results;
  files.reserve(count);
  results.reserve(count);
  for (const NamedTable& t : loaded.tables) {
    // With one table A a row x.jpg becomes "A/x.jpg"; with A and B it becomes "A, B/A/x.jpg". The
    // extra folder keeps equal paths of two tables apart.
    const std::string front = root + os::Separator() + (several ? t.name + os::Separator() : "");
    for (const results::RunTableRow& r : t.table.rows) {
      // files and results run in parallel: entry i of both belongs to the same row, so the two
      // pushes must stay together.
      files.push_back(front + r.file);
      results.push_back(r.result);
    }
  }
  const results::Summary summary = results::ComputeSummary(root, files, results, loaded.model);
  std::ostringstream out;
  results::PrintSummary(out, summary, std::nullopt, JoinedWith(loaded.tables, &NamedTable::path));
  TablesSummary result;
  result.text = out.str();
  // Follows the model's order of classes, not the map's, and leaves out class 0. A class without a
  // tally gets no line.
  for (size_t k = 1; k < loaded.model.classes.size(); ++k) {
    auto it = summary.species.find(loaded.model.classes[k]);
    if (it == summary.species.end()) continue;
    const results::SpeciesTally& s = it->second;
    result.species.push_back(
        {it->first, s.events, s.frames, static_cast<int64_t>(s.folders.size()), s.first, s.last});
  }
  result.unset_clock = summary.unset_clock;
  result.untimed = summary.untimed;
  result.unreadable = summary.unreadable;
  return result;
}

std::unique_ptr<CommandRun> NewSummary(const Environment& env) {
  return std::make_unique<SummaryRun>(env);
}

}  // namespace velt::exporter
