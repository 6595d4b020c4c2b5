// The tables velt writes beside a run table, read back into its rows: a
// detector's box table (NAME_boxes.csv) and the clip table of a run that
// read video clips (NAME_clips.csv). Functions run on one task.
#pragma once

#include <vector>

#include "base/error.h"
#include "export/common/tables.h"

namespace velt::exporter {

// For each table of loaded: the box table beside it (results::BoxTablePath
// of its path), read when the model is a detector's, gives each row's
// result.boxes; the clip table beside it (results::ClipTablePath) gives
// each clip's row its result.clip. Rows are matched by their file cell,
// "/" and "\" alike; a row that a table lacks keeps no boxes and no clip,
// and a table without either table stays as it is. Returns, per row of
// Combined(loaded, ...) (table after table), whether a box table was read
// for it. Errors: the readers' ("NAME:LINE: WHAT") and the file layer's.
Result<std::vector<bool>> ReadBesideTables(LoadedTables& loaded);

}  // namespace velt::exporter
