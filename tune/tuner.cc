// The phases in turn, each with its share of the time.
#include "tune/tuner.h"

#include <algorithm>

#include "measure/model_alone.h"
#include "model/model_description.h"
#include "tune/image_stage.h"
#include "tune/model_stage.h"
#include "tune/pipeline_stage.h"
#include "tune/ranking.h"

namespace velt::tune {
namespace {

// The shares of the time of the three phases.
constexpr double kImageShare = 0.2, kModelShare = 0.4, kPipelineShare = 0.4;

void say(std::FILE* progress, const std::string& line) {
  if (progress == nullptr) return;
  std::fputs(("velt-tune: " + line + "\n").c_str(), progress);
  std::fflush(progress);
}

std::string RateText(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", rate);
  return text;
}

}  // namespace

Result<Pick> Tune(const TuneRequest& request, const std::vector<std::string>& pictures) {
  if (pictures.empty()) return Fail("no pictures to measure on");
  const int cores = std::max(request.cores, 1);

  // Ready frames for the model (its description says which), and a first
  // load and run, so that a model that cannot work fails before anything is
  // measured.
  Result<model::ModelDescription> description =
      model::ReadModelDescription(model::DescriptionPath(request.target.model));
  if (!description) return std::unexpected(description.error());
  const model::ModelInput* input = description->io ? &description->io->input : nullptr;
  Result<std::vector<std::vector<uint8_t>>> frames = ReadyFrames(pictures, 4, input);
  if (!frames) return std::unexpected(frames.error());
  const std::vector<std::vector<uint8_t>>& ready = *frames;
  {
    Result<std::unique_ptr<engine::Model>> model = LoadModel(request.target, 1, 1);
    if (!model) return std::unexpected(model.error());
    if (Result<> r = measure::RunAlone(**model, ready, 1, 1, 1); !r)
      return std::unexpected(r.error());
  }

  say(request.progress, "1/3 the image stage alone, " + std::to_string(pictures.size()) +
                            " pictures, 1 to " + std::to_string(cores) + " readers");
  Result<RateCurve> decode =
      MeasureImageStage(pictures, cores, kImageShare * request.seconds, input);
  if (!decode) return std::unexpected(decode.error());
  std::string line = "  img/s by readers:";
  for (int64_t j : ReaderCounts(cores)) {
    line += " " + std::to_string(j) + ":" + RateText(decode->At(j));
  }
  say(request.progress, line);

  say(request.progress, "2/3 the model alone, sessions x threads x batch");
  Result<ModelRates> model =
      MeasureModel(request.target, ready, cores, kModelShare * request.seconds);
  if (!model) return std::unexpected(model.error());
  for (const auto& [key, curve] : model->curves) {
    line = "  -t " + std::to_string(key.first) + " -b " + std::to_string(key.second) +
           ", img/s by sessions:";
    for (int64_t s : SessionCounts(curve.Last())) {
      line += " " + std::to_string(s) + ":" + RateText(curve.At(s));
    }
    say(request.progress, line);
  }

  // The best-ranked settings and the defaults through the pipeline.
  const std::vector<Prediction> ranked = Rank(*decode, *model, cores);
  std::vector<Prediction> runs(
      ranked.begin(),
      ranked.begin() + static_cast<std::ptrdiff_t>(std::min(request.confirm, ranked.size())));
  const Settings defaults = DefaultSettings(cores);
  const size_t best_ranked = runs.size();
  if (std::none_of(runs.begin(), runs.end(),
                   [&](const Prediction& p) { return p.settings == defaults; })) {
    runs.push_back({defaults, std::min(decode->At(defaults.j),
                                       model->At(defaults.s, defaults.t, defaults.b))});
  }
  say(request.progress, "3/3 the pipeline, the " + std::to_string(best_ranked) +
                            " best-ranked settings and the defaults");
  // Two rounds, one run of each setting in turn per round, so that a busy
  // spell of a shared machine falls on them alike; a setting's rate is the
  // mean of its two runs.
  Pick pick;
  constexpr int kRounds = 2;
  const double each = kPipelineShare * request.seconds / static_cast<double>(kRounds * runs.size());
  std::vector<double> sums(runs.size(), 0);
  for (int round = 0; round < kRounds; ++round) {
    for (size_t k = 0; k < runs.size(); ++k) {
      const Prediction& p = runs[k];
      // The defaults' rate is unknown when their threads were not measured;
      // after the first round, the first run's rate sizes the second.
      double guess = p.rate > 0 ? p.rate : ranked.empty() ? 10.0 : ranked.back().rate;
      if (round > 0) guess = 3 * sums[k] / round;  // MeasurePipeline starts at a third
      Result<double> rate =
          MeasurePipeline(request.target, p.settings, pictures, ready, guess, each);
      if (!rate) return std::unexpected(rate.error());
      sums[k] += *rate;
    }
  }
  for (size_t k = 0; k < runs.size(); ++k) {
    const Prediction& p = runs[k];
    const Measured m{p.settings, sums[k] / kRounds};
    pick.pipeline.push_back(m);
    say(request.progress, "  " + p.settings.Flags() + ": " + RateText(m.rate) +
                              " img/s (ranked at " + RateText(p.rate) + ")" +
                              (p.settings == defaults ? ", the defaults" : ""));
    if (p.settings == defaults) pick.defaults = m;
    if (m.rate > pick.best.rate && WithinCores(m.settings, cores)) pick.best = m;
  }
  return pick;
}

}  // namespace velt::tune
