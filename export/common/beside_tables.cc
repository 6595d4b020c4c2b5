// Box and clip tables into the rows of their run tables.
#include "export/common/beside_tables.h"

#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "base/os.h"
#include "base/path_text.h"
#include "results/box_table.h"
#include "results/clip_table.h"

namespace velt::exporter {
namespace {

// Whether something is at path: a missing entry reads as not_found on
// POSIX and as none with "no such file" on Windows.
bool Exists(const std::string& path) {
  std::error_code ec;
  const std::filesystem::file_type type = os::EntryType(os::PathFromText(path), ec);
  // Another error, such as a refused access, counts as present unless the type is not_found. The
  // table is then read, and the reader's error reaches the caller instead of the table being
  // skipped silently.
  return type != std::filesystem::file_type::not_found &&
         ec != std::errc::no_such_file_or_directory;
}

}  // namespace

// Fills loaded in place and returns one flag per row, over all tables in order: a table of two
// rows without boxes and then one of three with them give false, false, true, true, true. The flag
// says that the row's table had a box table, even if the row itself has no boxes.
Result<std::vector<bool>> ReadBesideTables(LoadedTables& loaded) {
  std::vector<bool> boxed;
  const model::ModelDescription& model = loaded.model;
  // Also guards the use of model.io below, as boxes is true only for a detector.
  const bool detector = model.io && model.io->output.IsDetector();
  for (NamedTable& t : loaded.tables) {
    std::vector<results::RunTableRow>& rows = t.table.rows;
    const std::string box_path = results::BoxTablePath(t.path);
    const bool boxes = detector && Exists(box_path);
    boxed.insert(boxed.end(), rows.size(), boxes);
    if (boxes) {
      Result<results::BoxesByFile> read =
          results::ReadBoxTable(box_path, model.io->output.categories);
      if (!read) return std::unexpected(read.error());
      // Both sides of the lookup go through ForwardSlashed, so paths match whichever slashes each
      // table uses. Keys that become equal have their boxes joined.
      std::map<std::string, std::vector<model::Detection>> by_file;
      for (auto& [file, list] : *read) {
        std::vector<model::Detection>& to = by_file[base::ForwardSlashed(file)];
        to.insert(to.end(), list.begin(), list.end());
      }
      for (results::RunTableRow& row : rows) {
        auto found = by_file.find(base::ForwardSlashed(row.file));
        if (found != by_file.end()) row.result.boxes = std::move(found->second);
      }
    }
    const std::string clip_path = results::ClipTablePath(t.path);
    if (Exists(clip_path)) {
      Result<results::ClipsByFile> read = results::ReadClipTable(clip_path);
      if (!read) return std::unexpected(read.error());
      std::map<std::string, results::ClipResult> by_file;
      // Unlike the boxes, clips aren't joined: emplace keeps the first of equal keys.
      for (auto& [file, clip] : *read) by_file.emplace(base::ForwardSlashed(file), std::move(clip));
      for (results::RunTableRow& row : rows) {
        auto found = by_file.find(base::ForwardSlashed(row.file));
        if (found != by_file.end()) row.result.clip = std::move(found->second);
      }
    }
  }
  return boxed;
}

}  // namespace velt::exporter
