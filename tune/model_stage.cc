// Timed model-alone runs, each sized from the rate measured before it and
// the time left.
#include "tune/model_stage.h"

#include <algorithm>
#include <chrono>

#include "measure/measure.h"
#include "measure/model_alone.h"
#include "tune/settings_space.h"

namespace velt::tune {
namespace {

double SecondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// 1, 2, 4, 8, ... below most, then most (at least 1).
std::vector<int64_t> Doublings(int64_t most) {
  // The loop stops short of most, which is then added once, so a power of two does not appear
  // twice: 8 gives 1, 2, 4, 8 and 7 gives 1, 2, 4, 7.
  std::vector<int64_t> out;
  for (int64_t k = 1; k < most; k *= 2) out.push_back(k);
  out.push_back(std::max<int64_t>(most, 1));
  return out;
}

}  // namespace

std::vector<int64_t> ThreadCounts(int cores) { return Doublings(std::max(cores - 1, 1)); }

std::vector<int64_t> SessionCounts(int64_t most) { return Doublings(most); }

double ModelRates::At(int64_t s, int64_t t, int64_t b) const {
  // The key is threads then batch, unlike the order of the arguments. The 0 for a missing pair is
  // what Rank takes as not measured.
  auto it = curves.find({t, b});
  return it == curves.end() ? 0 : it->second.At(s);
}

Result<ModelRates> MeasureModel(const Target& target,
                                const std::vector<std::vector<uint8_t>>& ready, int cores,
                                double seconds) {
  const auto t0 = std::chrono::steady_clock::now();
  const std::vector<int64_t> threads = ThreadCounts(cores);
  // Counted up front so that each run can take an even share of the time left. On 8 cores the
  // threads 1, 2, 4, 7 have 4, 3, 1 and 1 session counts: 9 runs for each batch.
  size_t runs_left = 0;
  for (int64_t t : threads) {
    runs_left += std::size(kBatches) * SessionCounts(std::max<int64_t>((cores - 1) / t, 1)).size();
  }
  ModelRates rates;
  for (int64_t t : threads) {
    // Past the time, the thread counts not measured yet are left out.
    if (t > 1 && SecondsSince(t0) > seconds) break;
    const int64_t most = std::max<int64_t>((cores - 1) / t, 1);
    // Loaded with the largest session count, so one load serves every smaller s below.
    Result<std::unique_ptr<engine::Model>> model = LoadModel(target, t, most);
    if (!model) return std::unexpected(model.error());
    for (int64_t b : kBatches) {
      if (b > 1 && (*model)->batch_limit == 1) {
        // The runs of a skipped batch leave the count, so their time goes to the runs that remain.
        runs_left -= std::min(runs_left, SessionCounts(most).size());
        continue;
      }
      // A warm-up of every session, which also gives a first rate.
      Result<> r;
      // Divided by the sessions, this is the rate of a single one, matching last = 1 below.
      double rate =
          measure::Measure(static_cast<size_t>(most * b),
                           [&] { r = measure::RunAlone(**model, ready, most, b, most * b); })
              .rate /
          static_cast<double>(most);
      if (!r) return std::unexpected(r.error());
      RateCurve& curve = rates.curves[{t, b}];
      int64_t last = 1;
      for (int64_t s : SessionCounts(most)) {
        // The floor keeps a run's time positive once the budget is spent, so a thread count
        // already begun is still measured in full.
        const double each =
            std::max(0.03, (seconds - SecondsSince(t0)) / static_cast<double>(runs_left));
        --runs_left;
        // Scales the previous rate in proportion to the sessions: 300 at 2 sessions guesses 600 at
        // 4.
        const double guess = rate * static_cast<double>(s) / static_cast<double>(last);
        // Half of what the guess fits into the time, but at least two batches a session: 600 a
        // second for 0.5 s starts with 150 frames.
        const size_t first =
            static_cast<size_t>(std::max<double>(static_cast<double>(2 * s * b), guess * each / 2));
        rate = measure::MeasureFor(each, first, [&](size_t n) {
                 r = measure::RunAlone(**model, ready, s, b, static_cast<int64_t>(n));
               }).rate;
        if (!r) return std::unexpected(r.error());
        curve.Add(s, rate);
        last = s;
      }
    }
    (*model)->Close();
  }
  return rates;
}

}  // namespace velt::tune
