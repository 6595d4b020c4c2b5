// The run sequence.
#include "velt/run.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "results/summary.h"
#include "velt/beside.h"
#include "velt/machine_fit.h"
#include "velt/out.h"
#include "velt/pipeline.h"
#include "velt/table_place.h"
#include "velt/walk.h"

namespace velt {

Result<> RunVelt(const RunSettings& settings) {
  const std::string& input = settings.input;
  const std::string& csv = settings.csv_path;
  // The input checks come before anything is loaded, so that a wrong folder
  // fails fast.
  Result<std::vector<std::string>> files = ListImages(input, csv, settings.readonly);
  if (!files) return std::unexpected(files.error());
  // Settings that cannot work here fail before anything is loaded.
  if (Result<> fits = CheckFits(settings, ThisMachine(settings.processors)); !fits) return fits;
  // A table that cannot be written fails the run now, not after the work.
  if (Result<> place = CheckTablePlace(csv); !place) return place;

  Result<std::unique_ptr<engine::Model>> loaded = engine::Load(settings.engine);
  if (!loaded) return std::unexpected(loaded.error());
  engine::Model& model = **loaded;
  // Every way out from here closes the model, as the last thing run does.
  struct Closer {
    engine::Model& m;
    ~Closer() { m.Close(); }
  } closer{model};

  std::string header = "velt " + model.version + ": " + std::to_string(files->size()) +
                       " images under " + input + "\n";
  std::fwrite(header.data(), 1, header.size(), stderr);

  const auto start = std::chrono::system_clock::now();
  Result<std::vector<ImageResult>> rows = Pipeline{settings.pipeline}.ClassifyAll(model, *files, start);
  if (!rows) return std::unexpected(rows.error());

  auto write_table = [&](const std::string& path) {
    return WriteRunTable(path, input, *files, model, *rows);
  };
  if (Result<> w = write_table(csv); !w) {
    // The place was checked before the work; should it fail all the same
    // (a full disk), the rows go elsewhere rather than nowhere.
    return std::unexpected(KeepRows(w.error(), csv, write_table));
  }
  if (!settings.readonly) {
    if (Result<> b = WriteBeside(*files, *rows, model, start); !b) return b;
  }

  // The elapsed time includes writing the result files, so the printed rate
  // is that of the whole job.
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now() - start);
  PrintSummary(std::cout, ComputeSummary(input, *files, *rows, model), elapsed, csv);
  std::cout.flush();
  return {};
}

}  // namespace velt
