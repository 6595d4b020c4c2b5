// The box and clip tables beside run tables, per row.
#include "export/common/beside_tables.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/os.h"
#include "results/box_table.h"
#include "results/clip_table.h"

namespace velt::exporter {
namespace {

std::string Slashed(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(os::PathFromText(path), ec);
}

// A map keyed by the file cells, keyed again with "/" separators.
template <typename T>
std::map<std::string, T> BySlashedFile(std::map<std::string, T>&& by_file) {
  std::map<std::string, T> out;
  for (auto& [file, value] : by_file) out.emplace(Slashed(file), std::move(value));
  return out;
}

}  // namespace

Result<BesideTables> ReadBesideTables(const LoadedTables& loaded) {
  BesideTables beside;
  const model::ModelDescription& model = loaded.model;
  const bool detector = model.io && model.io->output.IsDetector();
  size_t rows = 0;
  for (const NamedTable& t : loaded.tables) rows += t.table.rows.size();
  size_t first = 0;  // the row of Combined where t's rows begin
  for (const NamedTable& t : loaded.tables) {
    const std::string box_path = results::BoxTablePath(t.path);
    if (detector && Exists(box_path)) {
      Result<results::BoxesByFile> boxes =
          results::ReadBoxTable(box_path, model.io->output.categories);
      if (!boxes) return std::unexpected(boxes.error());
      results::BoxesByFile by_file = BySlashedFile(std::move(*boxes));
      beside.boxes.resize(rows);
      for (size_t r = 0; r < t.table.rows.size(); ++r) {
        auto b = by_file.find(Slashed(t.table.rows[r].file));
        beside.boxes[first + r] =
            b == by_file.end() ? std::vector<model::Detection>{} : std::move(b->second);
      }
    }
    const std::string clip_path = results::ClipTablePath(t.path);
    if (Exists(clip_path)) {
      Result<results::ClipsByFile> clips = results::ReadClipTable(clip_path);
      if (!clips) return std::unexpected(clips.error());
      results::ClipsByFile by_file = BySlashedFile(std::move(*clips));
      for (size_t r = 0; r < t.table.rows.size(); ++r) {
        auto c = by_file.find(Slashed(t.table.rows[r].file));
        if (c != by_file.end()) beside.clips.emplace(first + r, std::move(c->second));
      }
    }
    first += t.table.rows.size();
  }
  return beside;
}

}  // namespace velt::exporter
