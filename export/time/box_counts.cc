// Animal counts from box tables.
#include "export/time/box_counts.h"

#include "export/common/side_tables.h"
#include "results/summary.h"

namespace velt::exporter {

Result<std::vector<std::optional<int64_t>>> AnimalCounts(const LoadedTables& loaded) {
  Result<std::vector<SideTables>> sides = ReadSideTables(loaded);
  if (!sides) return std::unexpected(sides.error());
  std::vector<std::optional<int64_t>> counts;
  for (size_t k = 0; k < loaded.tables.size(); ++k) {
    const SideTables& side = (*sides)[k];
    for (const results::RunTableRow& row : loaded.tables[k].table.rows) {
      if (!side.boxes) {
        counts.emplace_back();
        continue;
      }
      results::ImageResult result;
      AddSideResults(side, row.file, result);
      counts.push_back(results::AnimalBoxes(loaded.model, result));
    }
  }
  return counts;
}

}  // namespace velt::exporter
