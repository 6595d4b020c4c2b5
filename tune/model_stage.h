// The model alone: how many ready frames a second s sessions of t threads
// each get through with batches of b, for a few thread counts and session
// counts within the cores. Runs on the calling task; loads and closes the
// model once per thread count, so no other Model may be open.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "base/error.h"
#include "tune/rate_curve.h"
#include "tune/velt_calls.h"

namespace velt::tune {

// The thread counts measured on `cores` processors: 1, 2, 4, 8, ... below
// cores - 1, then cores - 1 (at least 1).
std::vector<int64_t> ThreadCounts(int cores);

// The session counts measured for at most `most` sessions: 1, 2, 4, 8, ...
// below most, then most.
std::vector<int64_t> SessionCounts(int64_t most);

// Rates by (threads, batch), each a curve over the number of sessions.
struct ModelRates {
  std::map<std::pair<int64_t, int64_t>, RateCurve> curves;
  // The rate of s sessions of t threads with batch b; 0 when t or b was
  // not measured.
  double At(int64_t s, int64_t t, int64_t b) const;
};

// For each t of ThreadCounts(cores): loads the model with (cores - 1) / t
// sessions (at least 1) of t threads, then for each batch of kBatches and
// each session count of SessionCounts runs that many tasks on frames
// copied from ready, in about `seconds` in all; once that time has passed,
// the thread counts not begun are left out (1 is always measured). A graph
// whose batch is fixed at 1 is measured with the batch of 1 only, which is
// all velt gives it. Errors: the engine's, of
// Load or of Run. REQUIRES: ready is not empty.
Result<ModelRates> MeasureModel(const Target& target,
                                const std::vector<std::vector<uint8_t>>& ready, int cores,
                                double seconds);

}  // namespace velt::tune
