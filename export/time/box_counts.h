// The animals a detector counted in each picture, read back from the box
// table that velt writes beside a detector's run table. Functions run on
// one task.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/error.h"
#include "export/common/tables.h"

namespace velt::exporter {

// Per row of Combined(loaded, ...) (table after table): the picture's
// animal boxes at or above the threshold (results::AnimalBoxes) from the box
// table beside its run table (results::BoxTablePath of the table's path);
// nullopt for every row when the model is no detector, and for the rows of
// a table without a box table. The rows get their boxes and clips on the
// way (ReadBesideTables, export/common/beside_tables.h), whose errors are
// these.
Result<std::vector<std::optional<int64_t>>> AnimalCounts(LoadedTables& loaded);

}  // namespace velt::exporter
