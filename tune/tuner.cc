// The phases in turn, each with its share of the time.
#include "tune/tuner.h"

#include <algorithm>
#include <cmath>

#include "measure/model_alone.h"
#include "model/model_description.h"
#include "tune/card_mix.h"
#include "tune/clip_stage.h"
#include "tune/image_stage.h"
#include "tune/model_stage.h"
#include "tune/pipeline_stage.h"
#include "tune/ranking.h"

namespace velt::tune {
namespace {

// The shares of the time of the three phases, and of the four with clips.
constexpr double kImageShare = 0.2, kModelShare = 0.4, kPipelineShare = 0.4;
constexpr double kClipCardShares[] = {0.15, 0.15, 0.35, 0.35};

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

// The clip stage's measurement and its progress line: the card's mix, and
// decode made files a second of it. The clips' readers: each clip decoded
// on the processors its reader's share gives, as velt -video does; so the
// readers are what there is to choose (one clip on many threads, or many
// clips on few).
Result<CardMix> MeasureClips(const TuneRequest& request, int cores,
                             const model::ModelInput* input, RateCurve& decode) {
  Result<ClipRates> clips =
      MeasureClipStage(request.clips, cores, kClipCardShares[1] * request.seconds, input);
  if (!clips) return std::unexpected(clips.error());
  char frames[32];
  std::snprintf(frames, sizeof frames, "%.1f", clips->frames_per_clip);
  std::string line = "  clips/s by readers (" + std::string(frames) + " frames a clip):";
  for (int64_t j : ReaderCounts(cores)) {
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f", clips->clips.At(j));
    line += " " + std::to_string(j) + ":" + rate;
  }
  say(request.progress, line);
  const CardMix mix{request.clip_share, clips->frames_per_clip};
  decode = MixedReaderRates(decode, clips->clips, mix, ReaderCounts(cores));
  return mix;
}

// The files the pipeline runs on for a card of clips: long enough to hold
// each clip of the sample once in the card's proportion (at most 10000).
std::vector<std::string> PipelineFiles(const std::vector<std::string>& pictures,
                                       const std::vector<std::string>& clips, const CardMix& mix) {
  const double for_clips =
      mix.clip_share > 0 ? static_cast<double>(clips.size()) / mix.clip_share : 0;
  const size_t length =
      std::max<size_t>({pictures.size() + clips.size(), 8,
                        static_cast<size_t>(std::min(std::ceil(for_clips), 10000.0))});
  return MixedFiles(pictures, clips, mix.clip_share, length);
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

  const bool with_clips = !request.clips.empty();
  const std::string phases = with_clips ? "/4 " : "/3 ";
  const double image_share = with_clips ? kClipCardShares[0] : kImageShare;
  const double model_share = with_clips ? kClipCardShares[2] : kModelShare;
  const double pipeline_share = with_clips ? kClipCardShares[3] : kPipelineShare;
  int phase = 1;
  say(request.progress, std::to_string(phase++) + phases + "the image stage alone, " +
                            std::to_string(pictures.size()) + " pictures, 1 to " +
                            std::to_string(cores) + " readers");
  Result<RateCurve> decode =
      MeasureImageStage(pictures, cores, image_share * request.seconds, input);
  if (!decode) return std::unexpected(decode.error());
  std::string line = "  img/s by readers:";
  for (int64_t j : ReaderCounts(cores)) {
    line += " " + std::to_string(j) + ":" + RateText(decode->At(j));
  }
  say(request.progress, line);

  CardMix mix;
  if (with_clips) {
    say(request.progress, std::to_string(phase++) + phases + "the clip stage alone, " +
                              std::to_string(request.clips.size()) + " clips, 1 to " +
                              std::to_string(cores) + " readers");
    Result<CardMix> measured = MeasureClips(request, cores, input, *decode);
    if (!measured) return std::unexpected(measured.error());
    mix = *measured;
  }

  say(request.progress,
      std::to_string(phase++) + phases + "the model alone, sessions x threads x batch");
  Result<ModelRates> model =
      MeasureModel(request.target, ready, cores, model_share * request.seconds);
  if (!model) return std::unexpected(model.error());
  for (const auto& [key, curve] : model->curves) {
    line = "  -t " + std::to_string(key.first) + " -b " + std::to_string(key.second) +
           ", img/s by sessions:";
    for (int64_t s : SessionCounts(curve.Last())) {
      line += " " + std::to_string(s) + ":" + RateText(curve.At(s));
    }
    say(request.progress, line);
  }

  // The best-ranked settings and the defaults through the pipeline, by
  // files of the card's mix.
  if (with_clips) *model = PerFile(*model, mix);
  const std::vector<std::string> files =
      with_clips ? PipelineFiles(pictures, request.clips, mix) : pictures;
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
  say(request.progress, std::to_string(phase) + phases + "the pipeline, the " +
                            std::to_string(best_ranked) + " best-ranked settings and the defaults");
  // Two rounds, one run of each setting in turn per round, so that a busy
  // spell of a shared machine falls on them alike; a setting's rate is the
  // mean of its two runs.
  Pick pick;
  constexpr int kRounds = 2;
  const double each = pipeline_share * request.seconds / static_cast<double>(kRounds * runs.size());
  std::vector<double> sums(runs.size(), 0);
  for (int round = 0; round < kRounds; ++round) {
    for (size_t k = 0; k < runs.size(); ++k) {
      const Prediction& p = runs[k];
      // The defaults' rate is unknown when their threads were not measured;
      // after the first round, the first run's rate sizes the second.
      double guess = p.rate > 0 ? p.rate : ranked.empty() ? 10.0 : ranked.back().rate;
      if (round > 0) guess = 3 * sums[k] / round;  // MeasurePipeline starts at a third
      Result<double> rate =
          MeasurePipeline(request.target, p.settings, files, ready, guess, each);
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
