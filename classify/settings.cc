// The run's settings from the options and the processor count.
#include "classify/settings.h"

#include <algorithm>
#include <limits>

#include "classify/flags.h"

namespace velt::classify {
namespace {

// a - b, held at the limits of int64_t instead of overflowing, so that any
// -j value gives a thread count.
int64_t SubtractSaturating(int64_t a, int64_t b) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // The sign of b is tested first, so neither kMax + b nor kMin + b can overflow. With a = 7 and b
  // at the int64 minimum, kMax + b is -1, which 7 exceeds, so the result is kMax.
  if (b < 0 && a > kMax + b) return kMax;
  if (b > 0 && a < kMin + b) return kMin;
  return a - b;
}

}  // namespace

int64_t DefaultReaders(int64_t processors) { return std::max<int64_t>(processors / 4, 1); }

void Settle(int64_t processors, PipelineSettings& pipeline, engine::Config& engine) {
  if (engine.gpu) {
    // This runs before the thread count below, which subtracts the raised number of readers. With
    // 8 processors, 2 readers become 7, while 12 stay 12.
    pipeline.readers = std::max(pipeline.readers, processors - 1);
    if (pipeline.batch == 1) pipeline.batch = 8;
  }
  if (engine.threads == 0) {
    // 16 processors with 3 readers and 5 sessions leave 12 spare, hence 2 threads a session; a
    // negative spare ends at 1.
    int64_t spare = SubtractSaturating(processors - 1, pipeline.readers);
    engine.threads = std::max<int64_t>(spare / std::max<int64_t>(engine.sessions, 1), 1);
  }
  pipeline.sessions = engine.sessions;
}

RunSettings MakeRunSettings(const Options& options, int64_t processors) {
  RunSettings s;
  s.input = options.args.at(0);
  s.csv_path = options.output;
  s.frames_path = options.frames;
  s.readonly = options.readonly;
  s.video = options.video;
  s.pipeline.video_fps = options.video_fps;
  s.processors = processors;
  s.pipeline.readers = options.readers;
  s.pipeline.batch = options.batch;
  s.pipeline.sessions = options.sessions;
  s.engine.model_path = options.model;
  s.engine.library_path = options.lib;
  s.engine.threads = options.threads;
  s.engine.sessions = options.sessions;
  s.engine.gpu = options.gpu;
  s.engine.coreml = options.coreml;
  // Settling comes last because it reads the readers, batch, sessions and threads copied above.
  Settle(processors, s.pipeline, s.engine);
  return s;
}

}  // namespace velt::classify
