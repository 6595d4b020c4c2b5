// Reading the box and clip tables beside run tables.
#include "export/common/side_tables.h"

#include <filesystem>
#include <system_error>

#include "base/os.h"

namespace velt::exporter {
namespace {

// Whether something is at the path as typed (a link that leads nowhere
// counts, and then fails to be read).
bool IsThere(const std::string& path) {
  std::error_code ec;
  // Only not_found counts as absent. Whatever else is there goes on to the table's reader, whose
  // error then reaches the user instead of the table being passed over.
  return os::EntryType(os::PathFromText(path), ec) != std::filesystem::file_type::not_found;
}

}  // namespace

Result<std::vector<SideTables>> ReadSideTables(const LoadedTables& loaded) {
  const model::ModelDescription& model = loaded.model;
  // Also guards the use of model.io below: boxes are read only when this is true, so io is set
  // there.
  const bool detector = model.io && model.io->output.IsDetector();
  // One entry for each table from the start, so sides[t] belongs to loaded.tables[t] even when
  // nothing lies beside it.
  std::vector<SideTables> sides(loaded.tables.size());
  for (size_t t = 0; t < loaded.tables.size(); ++t) {
    const std::string& path = loaded.tables[t].path;
    if (const std::string boxes = results::BoxTablePath(path); detector && IsThere(boxes)) {
      Result<results::BoxesByFile> read = results::ReadBoxTable(boxes, model.io->output.categories);
      if (!read) return std::unexpected(read.error());
      sides[t].boxes = std::move(*read);
    }
    if (const std::string clips = results::ClipTablePath(path); IsThere(clips)) {
      Result<results::ClipsByFile> read = results::ReadClipTable(clips);
      if (!read) return std::unexpected(read.error());
      sides[t].clips = std::move(*read);
    }
  }
  return sides;
}

void AddSideResults(const SideTables& side, const std::string& file, results::ImageResult& result) {
  if (side.boxes) {
    if (auto found = side.boxes->find(file); found != side.boxes->end()) {
      // Copied, not moved, so side can serve further rows. A file the box table does not list
      // leaves result.boxes as it came.
      result.boxes = found->second;
    }
  }
  if (side.clips) {
    if (auto found = side.clips->find(file); found != side.clips->end()) {
      result.clip = found->second;
    }
  }
}

// Stops at the first species found; without tables, or with no box tables among them, the answer
// is false.
bool AnyBoxSpecies(const std::vector<SideTables>& sides) {
  for (const SideTables& side : sides) {
    if (!side.boxes) continue;
    for (const auto& [file, boxes] : *side.boxes) {
      for (const model::Detection& d : boxes) {
        if (!d.species.empty()) return true;
      }
    }
  }
  return false;
}

}  // namespace velt::exporter
