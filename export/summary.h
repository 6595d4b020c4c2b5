// velt-export summary: velt's printed summary recomputed from run-wide
// tables. Functions run on one task.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/common/command.h"
#include "export/common/label_summary.h"
#include "export/common/tables.h"

namespace velt::exporter {

// What the summary says, as text and as facts.
struct TablesSummary {
  std::string text;                      // as velt prints it, without duration and rate
  std::vector<LabelSummary> species;     // in the model's class order
  std::vector<std::string> unset_clock;  // folders, platform separators, sorted
  int64_t untimed = 0;
  int64_t unreadable = 0;
};

// velt's summary of the tables. One table: exactly what velt printed after
// the run that wrote it, the table's name standing for the input folder
// and the table's path for the CSV, with the duration and rate left out of
// the second line ("10 images in 2 folders, 2026-05-01 .. 2026-05-03").
// Several: one summary of Combined(loaded, true), the names joined by ", "
// as the folder and the paths so joined as the CSV. The labels' threshold
// is loaded.model.threshold.
//
// Rows that hold what velt's results held (ReadBesideTables,
// export/common/beside_tables.h) give what velt printed of them: a
// detector's boxes the line "animals counted: A in E events ..." after the
// species table, and clips the counts "8 images and 2 clips in 2 folders,
// ...". Rows without them give exactly the summary above.
TablesSummary Summarize(const LoadedTables& loaded);

// The command: "summary [-model M] [-threshold T] [NAME=]RESULTS.csv...",
// each table's rows with its box and clip tables (ReadBesideTables; one
// that cannot be read is an error).
std::unique_ptr<CommandRun> NewSummary(const Environment& env);

}  // namespace velt::exporter
