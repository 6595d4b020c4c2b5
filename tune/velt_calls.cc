// The calls into velt's engine, pipeline, walk and flags.
#include "tune/velt_calls.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>

#include "base/os.h"
#include "base/parallel_for.h"
#include "classify/flags.h"
#include "classify/pipeline.h"
#include "classify/settings.h"
#include "classify/walk.h"
#include "prep/prep.h"

namespace velt::tune {

Target DefaultTarget(const std::filesystem::path& exe_folder) {
  const classify::Options o = classify::DefaultOptions(exe_folder, 1);
  return {o.model, o.lib};
}

Result<std::unique_ptr<engine::Model>> LoadModel(const Target& target, int64_t threads,
                                                 int64_t sessions) {
  engine::Config config;
  config.model_path = target.model;
  config.library_path = target.lib;
  config.threads = threads;
  config.sessions = sessions;
  return engine::Load(config);
}

Settings DefaultSettings(int cores) {
  classify::Options options = classify::DefaultOptions({}, cores);
  options.args = {"CARD"};
  const classify::RunSettings run = MakeRunSettings(options, cores);
  return {run.pipeline.readers, run.engine.threads, run.pipeline.sessions, run.pipeline.batch};
}

Result<std::vector<uint8_t>> ReadyFrame(const std::string& file, const model::ModelInput* input) {
  classify::BufferPool pool(input ? input->FrameBytes() : model::kFrameBytes);
  classify::Frame f = LoadFrame(file, 0, pool, input);
  if (!f.result.error.empty()) return Fail(file + ": " + f.result.error);
  return std::move(f.planes);
}

Result<> ReadAll(const std::vector<std::string>& files, int64_t readers,
                 const model::ModelInput* input) {
  classify::BufferPool pool(input ? input->FrameBytes() : model::kFrameBytes);
  std::mutex mu;
  std::optional<Error> first;  // Guarded by mu.
  base::ParallelFor(files.size(), static_cast<int>(std::max<int64_t>(readers, 1)), [&](size_t i) {
    classify::Frame f = LoadFrame(files[i], static_cast<int64_t>(i), pool, input);
    if (!f.result.error.empty()) {
      std::lock_guard lock(mu);
      if (!first) first = Error{files[i] + ": " + f.result.error};
      return;
    }
    pool.Give(std::move(f.planes));
  });
  if (first) return std::unexpected(*first);
  return {};
}

Result<double> PipelineRate(engine::Model& model, const Settings& settings,
                            const std::vector<std::string>& files) {
  classify::Pipeline p;
  p.settings.readers = settings.j;
  p.settings.batch = settings.b;
  p.settings.sessions = settings.s;
  std::mutex mu;
  std::optional<std::string> failed;  // Guarded by mu.
  classify::BufferPool pool(model.FrameBytes());
  const model::ModelInput* input = model.description.io ? &model.description.io->input : nullptr;
  const auto start = std::chrono::steady_clock::now();
  Result<> ran = p.RunTasks(
      model, static_cast<int64_t>(files.size()), pool,
      [&](int64_t i) { return classify::LoadFrame(files[static_cast<size_t>(i)], i, pool, input); },
      [&](const classify::Frame& f) {
        if (f.result.error.empty() && f.result.probs) return;
        std::lock_guard lock(mu);
        if (!failed) {
          failed = files[static_cast<size_t>(f.index)] + ": " +
                   (f.result.error.empty() ? std::string("no prediction") : f.result.error);
        }
      },
      // A chain's crops read the pictures again.
      [&](int64_t i) {
        return os::ReadFile(os::PathFromText(files[static_cast<size_t>(i)]), prep::kMaxFileBytes);
      });
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!ran) return std::unexpected(ran.error());
  if (failed) return Fail(*failed);
  return static_cast<double>(files.size()) / std::max(seconds, 1e-9);
}

Result<std::vector<std::string>> CardImages(const std::string& card) {
  // velt's input checks without an output path to check: those of a run
  // that writes beside the images, which tests nothing more.
  return classify::ListImages(card, "", false);
}

Result<Settings> ParseVeltLine(const std::vector<std::string>& args, int cores) {
  const classify::Options defaults = classify::DefaultOptions({}, cores);
  const classify::CommandLine line = ParseCommandLine(args, defaults);
  if (line.action != classify::CommandLine::Action::kRun) return Fail(line.text);
  const classify::RunSettings run = classify::MakeRunSettings(line.options, cores);
  return Settings{run.pipeline.readers, run.engine.threads, run.pipeline.sessions,
                  run.pipeline.batch};
}

}  // namespace velt::tune
