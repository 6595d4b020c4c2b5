// The search space of velt-tune.
#include "tune/settings_space.h"

#include <algorithm>

namespace velt::tune {

std::string Settings::Flags() const {
  return "-j " + std::to_string(j) + " -t " + std::to_string(t) + " -s " + std::to_string(s) +
         " -b " + std::to_string(b);
}

bool WithinCores(const Settings& settings, int cores) {
  if (settings.j < 1 || settings.t < 1 || settings.s < 1 || settings.b < 1) return false;
  // A single processor is shared by one reader and one session of one thread; the batch stays
  // free.
  if (cores <= 1) return settings.j == 1 && settings.t == 1 && settings.s == 1;
  return settings.Cores() <= cores;
}

std::vector<Settings> SearchSpace(int cores) {
  std::vector<Settings> out;
  const int64_t model_cores = std::max(cores - 1, 1);
  for (int64_t t = 1; t <= model_cores; ++t) {
    for (int64_t s = 1; s * t <= model_cores; ++s) {
      for (int64_t b : kBatches) {
        // Readers get the processors the sessions leave: on 8 cores, 3 sessions of 2 threads leave
        // 2. On one core none is left, so j is raised to 1.
        out.push_back({std::max<int64_t>(cores - s * t, 1), t, s, b});
      }
    }
  }
  return out;
}

}  // namespace velt::tune
