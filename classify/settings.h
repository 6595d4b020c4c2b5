// The settings of one run: what the parsed options and the processor count
// make of the pipeline's and the engine's settings. Pure functions;
// thread-safe. A leaf of the program: the flag parser includes it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/engine.h"

namespace velt::classify {

struct Options;  // classify/flags.h

// The pipeline settings; a value below 1 means 1.
struct PipelineSettings {
  int64_t readers = 1;   // reader tasks
  int64_t batch = 1;     // most frames per model call
  int64_t sessions = 1;  // session tasks
  double video_fps = 1;  // frames a second sampled from a video clip
};

// Everything a run needs to know, settled.
struct RunSettings {
  std::string input;       // the input folder, as typed
  std::string csv_path;    // the run-wide CSV, as typed
  std::string frames_path;  // the frame table (-frames), as typed; empty: none
  bool readonly = false;   // write nothing beside the images
  bool video = false;      // video clips are classified too
  int64_t processors = 1;  // the processor count the settings were settled for
  PipelineSettings pipeline;
  engine::Config engine;
};

// The default number of reader tasks: max(processors / 4, 1).
int64_t DefaultReaders(int64_t processors);

// The settings a run derives before loading the model, in place:
// - with engine.gpu, readers becomes max(readers, processors - 1) and a
//   batch of exactly 1 becomes 8;
// - an engine.threads of 0 becomes
//   max((processors - readers - 1) / max(engine.sessions, 1), 1), from
//   readers as adjusted above (before the pipeline's own floor of 1); any
//   other value, negative ones included, stays;
// - pipeline.sessions becomes engine.sessions.
void Settle(int64_t processors, PipelineSettings& pipeline, engine::Config& engine);

// The run's settings from options (with exactly one positional argument,
// the input folder) and the processor count, settled.
RunSettings MakeRunSettings(const Options& options, int64_t processors);

}  // namespace velt::classify
