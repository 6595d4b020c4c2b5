// The calls into velt's engine, pipeline, walk and flags.
#include "tune/velt_calls.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>

#include "base/clip_name.h"
#include "base/os.h"
#include "base/parallel_for.h"
#include "classify/flags.h"
#include "classify/pipeline.h"
#include "classify/settings.h"
#include "classify/walk.h"
#include "prep/prep.h"
#include "video/sampling.h"

namespace velt::tune {

// Only the model and library names are kept from the options, so whatever is derived from the core
// count of 1 is dropped.
Target DefaultTarget(const std::filesystem::path& exe_folder) {
  const classify::Options o = classify::DefaultOptions(exe_folder, 1);
  return {o.model, o.lib};
}

// Threads come before sessions here, and both are int64_t, so swapped arguments would still
// compile.
Result<std::unique_ptr<engine::Model>> LoadModel(const Target& target, int64_t threads,
                                                 int64_t sessions) {
  engine::Config config;
  config.model_path = target.model;
  config.library_path = target.lib;
  config.threads = threads;
  config.sessions = sessions;
  return engine::Load(config);
}

// Goes through the same MakeRunSettings as ParseVeltLine, so defaults and a parsed command line
// are derived alike. The returned braces fill Settings by position: j, t, s, b.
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
  // The buffer leaves with the caller instead of going back to the pool, which lives only for this
  // call.
  return std::move(f.planes);
}

// A failure does not stop the run: the other files are still read, and the error kept is the first
// one recorded. With several readers that is the first in time, not necessarily the first in the
// list.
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
    // Handing the buffer back lets a later file reuse it, so memory follows the number of readers
    // rather than the number of files.
    pool.Give(std::move(f.planes));
  });
  if (first) return std::unexpected(*first);
  return {};
}

namespace {

bool IsClip(const std::string& file) {
  return base::IsClipName(os::PathText(os::PathFromText(file).filename()));
}

// velt's decoder threads for a clip when `readers` readers share the
// processors.
int ClipThreads(int64_t readers) {
  // The inner max prevents a division by zero, the outer one keeps at least one thread. With 16
  // processors, 6 readers get 2 threads each; with 4 processors, 8 readers would get 0 and are
  // raised to 1.
  return static_cast<int>(std::max<int64_t>(1, os::ProcessorCount() / std::max<int64_t>(readers, 1)));
}

// ReadClip's work with a given pool: the frames sampled, or the error.
Result<int64_t> SampleClip(const std::string& file, int threads, classify::BufferPool& pool,
                           const model::ModelInput* input) {
  int64_t frames = 0;
  std::string error;
  classify::LoadClip(file, 0, pool, input, video::kDefaultSampleRate, threads,
                     [&](classify::Frame f) {
                       // A frame with clip_parts of 0 or more closes the clip: it brings the
                       // clip's error, if there is one, and is not counted as a sample.
                       if (f.clip_parts >= 0) {
                         error = f.result.error;
                         return;
                       }
                       ++frames;
                       pool.Give(std::move(f.planes));
                     });
  if (!error.empty()) return Fail(file + ": " + error);
  return frames;
}

}  // namespace

Result<int64_t> ReadClip(const std::string& file, int threads, const model::ModelInput* input) {
  classify::BufferPool pool(input ? input->FrameBytes() : model::kFrameBytes);
  return SampleClip(file, threads, pool, input);
}

// All readers share one pool, so frame buffers pass from clip to clip. The threads per clip are
// worked out once from the readers asked for, even when there are fewer clips than readers.
Result<> ReadAllClips(const std::vector<std::string>& clips, int64_t readers,
                      const model::ModelInput* input) {
  classify::BufferPool pool(input ? input->FrameBytes() : model::kFrameBytes);
  std::mutex mu;
  std::optional<Error> first;  // Guarded by mu.
  const int threads = ClipThreads(readers);
  base::ParallelFor(clips.size(), static_cast<int>(std::max<int64_t>(readers, 1)), [&](size_t i) {
    Result<int64_t> read = SampleClip(clips[i], threads, pool, input);
    if (!read) {
      std::lock_guard lock(mu);
      if (!first) first = read.error();
    }
  });
  if (first) return std::unexpected(*first);
  return {};
}

// Runs the files once through velt's pipeline and divides their number by the elapsed time.
// settings.t is not read here, because the threads were fixed when the model was loaded; the
// caller must pass a model loaded to match the settings.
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
  const int clip_threads = ClipThreads(settings.j);
  // The clock starts after the pool is made and the settings are filled in, so only the pipeline's
  // own run is timed.
  const auto start = std::chrono::steady_clock::now();
  Result<> ran = p.RunTasks(
      model, static_cast<int64_t>(files.size()), pool,
      [&](int64_t i, const classify::FrameSender& send) {
        const std::string& file = files[static_cast<size_t>(i)];
        // A clip hands its frames to send itself, all under the same index i, while a picture
        // sends exactly one frame.
        if (IsClip(file)) {
          classify::LoadClip(file, i, pool, input, video::kDefaultSampleRate, clip_threads, send);
        } else {
          send(classify::LoadFrame(file, i, pool, input));
        }
      },
      [&](const classify::Frame& f) {
        // A clip's closing frame carries no probabilities of its own.
        if (f.result.error.empty() && (f.result.probs || f.clip_parts >= 0)) return;
        // Reached for a frame with an error, or for a picture without probabilities. Only the
        // first such row is kept, and its index leads back to the file name, since tasks are
        // numbered by position in files.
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
  // An error of the pipeline itself takes precedence over a failed file. Either one discards the
  // rate, so a run that skipped work cannot pass for a fast one.
  if (!ran) return std::unexpected(ran.error());
  if (failed) return Fail(*failed);
  // A clip counts as one file however many frames it gave: 120 files in 4 seconds make 30. The
  // lower bound on the time avoids a division by zero.
  return static_cast<double>(files.size()) / std::max(seconds, 1e-9);
}

Result<std::vector<std::string>> CardImages(const std::string& card) {
  // velt's input checks without an output path to check: those of a run
  // that writes beside the images, which tests nothing more.
  return classify::ListImages(card, "", false);
}

Result<CardFiles> CardMedia(const std::string& card) {
  Result<classify::Media> media = classify::ListMedia(card, "", false, true);
  if (!media) return std::unexpected(media.error());
  CardFiles out;
  // The conditional picks the list to append to, and each name is moved out of media, which is not
  // used afterwards. Both lists keep the order of the listing.
  for (std::string& f : media->files) (IsClip(f) ? out.clips : out.pictures).push_back(std::move(f));
  if (out.pictures.empty()) return Fail("no .jpg files under " + card);
  return out;
}

Result<Settings> ParseVeltLine(const std::vector<std::string>& args, int cores) {
  const classify::Options defaults = classify::DefaultOptions({}, cores);
  const classify::CommandLine line = ParseCommandLine(args, defaults);
  // Any action other than a run counts as a failure here, with the parser's text as the message.
  if (line.action != classify::CommandLine::Action::kRun) return Fail(line.text);
  const classify::RunSettings run = classify::MakeRunSettings(line.options, cores);
  return Settings{run.pipeline.readers, run.engine.threads, run.pipeline.sessions,
                  run.pipeline.batch};
}

}  // namespace velt::tune
