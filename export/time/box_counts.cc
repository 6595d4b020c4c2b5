// Animal counts from box tables.
#include "export/time/box_counts.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>

#include "base/os.h"
#include "export/common/user_table.h"
#include "results/box_table.h"
#include "results/summary.h"

namespace velt::exporter {
namespace {

// The most a box table may hold, as a run table.
constexpr uint64_t kMaxBoxTable = results::kMaxRunTableBytes;

std::string Slashed(std::string s) {
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

}  // namespace

Result<std::vector<std::optional<int64_t>>> AnimalCounts(const LoadedTables& loaded) {
  std::vector<std::optional<int64_t>> counts;
  const model::ModelDescription& model = loaded.model;
  const bool detector = model.io && model.io->output.IsDetector();
  for (const NamedTable& t : loaded.tables) {
    const size_t first = counts.size();
    counts.resize(first + t.table.rows.size());
    if (!detector) continue;
    const std::string path = results::BoxTablePath(t.path);
    std::error_code ec;
    if (!std::filesystem::exists(os::PathFromText(path), ec)) continue;
    Result<std::string> text = os::ReadFile(os::PathFromText(path), kMaxBoxTable);
    if (!text) return std::unexpected(text.error());
    Result<UserTable> table = ParseUserTable(path, *text);
    if (!table) return std::unexpected(table.error());
    const std::optional<size_t> file = table->Column("file");
    const std::optional<size_t> category = table->Column("category");
    const std::optional<size_t> confidence = table->Column("confidence");
    if (!file || !category || !confidence) {
      return Fail(path + ":1: not a box table (file, category, confidence, ...)");
    }
    // The boxes of each picture, then counted by the one rule.
    std::map<std::string, results::ImageResult> boxes;
    const std::vector<std::string>& categories = model.io->output.categories;
    for (const UserTableRow& row : table->rows) {
      model::Detection d;
      auto c = std::find(categories.begin(), categories.end(), row.cells[*category]);
      if (c == categories.end()) {
        return Fail(table->Where(row, *category) + ": category " + Quote(row.cells[*category]) +
                    " is not one of the detector's");
      }
      d.category = static_cast<int>(c - categories.begin());
      char* end = nullptr;
      const std::string& cell = row.cells[*confidence];
      d.confidence = std::strtof(cell.c_str(), &end);
      if (cell.empty() || end != cell.c_str() + cell.size()) {
        return Fail(table->Where(row, *confidence) + ": confidence " + Quote(cell) +
                    " is not a number");
      }
      boxes[Slashed(row.cells[*file])].boxes.push_back(d);
    }
    for (size_t r = 0; r < t.table.rows.size(); ++r) {
      auto b = boxes.find(Slashed(t.table.rows[r].file));
      counts[first + r] = b == boxes.end() ? 0 : results::AnimalBoxes(model, b->second);
    }
  }
  return counts;
}

}  // namespace velt::exporter
