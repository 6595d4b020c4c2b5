// The run sequence and the settings derived from the processor count.
#include "velt/run.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "base/os.h"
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

  // Loading the model, classifying, the result files and the report follow
  // here once they exist; until then no run goes further than the checks.
  return Fail("classification is not built yet");
}

}  // namespace velt
