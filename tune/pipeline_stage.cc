// A warmed-up pipeline run, grown until it lasts long enough.
#include "tune/pipeline_stage.h"

#include <algorithm>

#include "measure/cards.h"
#include "measure/measure.h"
#include "measure/model_alone.h"

namespace velt::tune {

Result<std::vector<std::vector<uint8_t>>> ReadyFrames(const std::vector<std::string>& pictures,
                                                      size_t most, const model::ModelInput* input) {
  std::vector<std::vector<uint8_t>> ready;
  for (size_t k = 0; k < std::min(pictures.size(), std::max<size_t>(most, 1)); ++k) {
    Result<std::vector<uint8_t>> frame = ReadyFrame(pictures[k], input);
    if (!frame) return std::unexpected(frame.error());
    ready.push_back(std::move(*frame));
  }
  return ready;
}

Result<double> MeasurePipeline(const Target& target, const Settings& settings,
                               const std::vector<std::string>& pictures,
                               const std::vector<std::vector<uint8_t>>& ready, double guess,
                               double seconds) {
  Result<std::unique_ptr<engine::Model>> model = LoadModel(target, settings.t, settings.s);
  if (!model) return std::unexpected(model.error());
  if (Result<> w =
          measure::RunAlone(**model, ready, settings.s, settings.b, settings.s * settings.b);
      !w) {
    return std::unexpected(w.error());
  }
  // A guess from the ranking may be far too high: the first run takes a
  // third of the time it would give, and the next ones grow to fit.
  const size_t first = static_cast<size_t>(std::max<double>(
      2.0 * static_cast<double>(settings.j + settings.s * settings.b), guess * seconds / 3));
  Result<double> rate;
  measure::MeasureFor(seconds, first, [&](size_t n) {
    if (rate) rate = PipelineRate(**model, settings, measure::Cycle(pictures, n));
  });
  return rate;
}

}  // namespace velt::tune
