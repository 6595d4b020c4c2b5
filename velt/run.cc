// The run sequence and the settings derived from the processor count.
#include "velt/run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>
#include <vector>

#include "base/os.h"
#include "velt/beside.h"
#include "velt/out.h"
#include "results/summary.h"
#include "velt/walk.h"

namespace velt {
namespace {

// a - b, held at the limits of int64_t instead of overflowing, so that any
// -j value gives a thread count.
int64_t subtractSaturating(int64_t a, int64_t b) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  if (b < 0 && a > kMax + b) return kMax;
  if (b > 0 && a < kMin + b) return kMin;
  return a - b;
}

}  // namespace

int64_t DefaultReaders(int64_t processors) { return std::max<int64_t>(processors / 4, 1); }

void Settle(int64_t processors, pipe& settings, engine::Config& config) {
  if (config.GPU) {
    settings.readers = std::max(settings.readers, processors - 1);
    if (settings.batch == 1) settings.batch = 8;
  }
  if (config.Threads == 0) {
    int64_t spare = subtractSaturating(processors - 1, settings.readers);
    config.Threads = std::max<int64_t>(spare / std::max<int64_t>(config.Sessions, 1), 1);
  }
  settings.sessions = config.Sessions;
}

Result<> run(const std::string& input, const std::string& csv, pipe settings, bool readonly,
             engine::Config config) {
  // The input checks come before anything is loaded, so that a wrong folder
  // fails fast.
  Result<std::vector<std::string>> files = inputs(input, csv, readonly);
  if (!files) return std::unexpected(files.error());

  Settle(os::ProcessorCount(), settings, config);

  Result<std::unique_ptr<engine::Model>> loaded = engine::Load(config);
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
  Result<std::vector<ImageResult>> rows = settings.classifyAll(model, *files, start);
  if (!rows) return std::unexpected(rows.error());

  if (Result<> w = write(csv, input, *files, model, *rows); !w) return w;
  if (!readonly) {
    if (Result<> b = writeBeside(*files, *rows, model, start); !b) return b;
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
