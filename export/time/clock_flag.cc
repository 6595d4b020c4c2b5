// Applying the clock file to a command's tables.
#include "export/time/clock_flag.h"

#include <map>

#include "base/os.h"

namespace velt::exporter {
namespace {

// The most a clock file may hold.
constexpr uint64_t kMaxClockFile = 16 << 20;

}  // namespace

// Builds exactly one entry per row, with no reading where the row has no time. Apply walks the
// tables with a single running index into this list, so a skipped or reordered row would pair
// later rows with the wrong folder.
std::vector<ClockPicture> ClockPictures(const LoadedTables& loaded) {
  const results::RunTable all = Combined(loaded, loaded.tables.size() > 1);
  std::vector<ClockPicture> pictures;
  pictures.reserve(all.rows.size());
  for (const results::RunTableRow& r : all.rows) {
    ClockPicture p{r.folder, r.file, std::nullopt};
    if (r.result.has_time) p.reading = r.result.time;
    pictures.push_back(std::move(p));
  }
  return pictures;
}

void ClockFlag::Register(cli::FlagSet& flags) {
  flags.String("clock", &path,
               "the clock file: per folder an offset, reference pictures, time zone or day/month "
               "swap, and its camera (velt-export clock writes one to fill in)");
}

Result<CorrectedTimes> ClockFlag::Apply(LoadedTables& loaded) const {
  CorrectedTimes out;
  // Gives recorded the shape of the tables, one nullopt per row, before the early return, so it
  // can be indexed by table and row with or without a clock file.
  for (const NamedTable& t : loaded.tables) out.recorded.emplace_back(t.table.rows.size());
  if (path.empty()) return out;
  Result<std::string> text = os::ReadFile(os::PathFromText(path), kMaxClockFile);
  if (!text) return std::unexpected(text.error());
  // Taken before any row is changed, so the parser sees the times as recorded.
  const std::vector<ClockPicture> pictures = ClockPictures(loaded);
  Result<ClockFile> clock = ParseClockFile(path, *text, pictures);
  if (!clock) return std::unexpected(clock.error());
  std::map<std::string, const FolderClock*> by_folder;
  for (const FolderClock& c : clock->rows) {
    // These pointers refer into clock->rows, so clock may be moved out only after the loop below
    // has finished with them.
    by_folder[c.folder] = &c;
    out.cameras.by_folder[SlashedFolder(c.folder)] = c.camera;
  }
  size_t at = 0;  // the row's index in pictures
  for (size_t t = 0; t < loaded.tables.size(); ++t) {
    std::vector<results::RunTableRow>& rows = loaded.tables[t].table.rows;
    // The index advances in the loop header so that rows passed over by continue still count.
    for (size_t r = 0; r < rows.size(); ++r, ++at) {
      results::ImageResult& result = rows[r].result;
      auto c = by_folder.find(pictures[at].folder);
      if (!result.has_time || c == by_folder.end() || !c->second->corrects) continue;
      Result<std::chrono::sys_seconds> corrected = CorrectedReading(*c->second, result.time);
      if (!corrected) return Wrap(pictures[at].file, corrected.error());
      // Keeps the recorded time before the next line overwrites it.
      out.recorded[t][r] = result.time;
      result.time = *corrected;
    }
  }
  out.clock = std::move(*clock);
  return out;
}

}  // namespace velt::exporter
