// The box and clip tables velt writes beside a run table, read back per row
// of the run: a detector's boxes and a clip's length and rate. Functions
// run on one task.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "base/error.h"
#include "export/common/tables.h"
#include "model/detections.h"
#include "results/image_result.h"

namespace velt::exporter {

// What the tables beside the run tables say, by row of Combined(loaded,
// ...) (table after table, row after row).
struct BesideTables {
  // Per row, its boxes from the box table beside its run table (empty: a
  // picture without boxes), in the box table's order; nullopt for the rows
  // of a table without a box table. Empty when the model is no detector or
  // no table has a box table.
  std::vector<std::optional<std::vector<model::Detection>>> boxes;
  // The clip rows of the tables that have a clip table beside them, by row.
  std::map<size_t, results::ClipResult> clips;
};

// Reads the box table (results::BoxTablePath) and the clip table
// (results::ClipTablePath) beside each table of loaded, where they exist;
// the box tables only when loaded.model is a detector's. A row is matched by
// its file cell, "\" and "/" alike; a table's rows the run table does not
// have are passed over. Errors: the file layer's and those of
// results::ReadBoxTable and results::ReadClipTable.
Result<BesideTables> ReadBesideTables(const LoadedTables& loaded);

}  // namespace velt::exporter
