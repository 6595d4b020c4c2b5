// The settings velt-tune chooses among: velt's -j (readers), -t (threads per
// session), -s (sessions) and -b (batch), and the space it searches. Pure
// functions; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velt::tune {

struct Settings {
  int64_t j = 1;  // reader tasks
  int64_t t = 1;  // model threads per session
  int64_t s = 1;  // sessions
  int64_t b = 1;  // images per model call
  bool operator==(const Settings&) const = default;

  // The processors a run with these settings keeps busy at most: readers
  // plus sessions times threads.
  int64_t Cores() const { return j + s * t; }
  // "-j 2 -t 1 -s 6 -b 1".
  std::string Flags() const;
};

// The batch sizes searched.
inline constexpr int64_t kBatches[] = {1, 4};

// Whether settings stay within `cores` processors: every value at least 1
// and readers + sessions x threads <= cores; on one core, the one setting
// of one reader and one session of one thread.
bool WithinCores(const Settings& settings, int cores);

// The space searched on `cores` processors: every sessions x threads that
// leaves at least one reader, with the readers taking every core left
// (readers that have nothing to decode wait without using a processor, so
// fewer of them is never faster), for each batch of kBatches. Ordered by
// threads, then sessions, then batch.
std::vector<Settings> SearchSpace(int cores);

}  // namespace velt::tune
