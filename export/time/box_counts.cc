// Animal counts from box tables.
#include "export/time/box_counts.h"

#include "export/common/beside_tables.h"
#include "results/summary.h"

namespace velt::exporter {

Result<std::vector<std::optional<int64_t>>> AnimalCounts(LoadedTables& loaded) {
  // This must run before the loop, because it also gives the rows the boxes that AnimalBoxes
  // counts.
  Result<std::vector<bool>> boxed = ReadBesideTables(loaded);
  if (!boxed) return std::unexpected(boxed.error());
  std::vector<std::optional<int64_t>> counts;
  size_t i = 0;
  for (const NamedTable& t : loaded.tables) {
    for (const results::RunTableRow& row : t.table.rows) {
      // i is not reset per table, so flags and rows pair by position over all tables.
      if ((*boxed)[i++]) {
        counts.push_back(results::AnimalBoxes(loaded.model, row.result));
      } else {
        counts.emplace_back();
      }
    }
  }
  return counts;
}

}  // namespace velt::exporter
