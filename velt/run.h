// One run over one input folder, as a fixed sequence of steps, and the
// settings that a run derives from the processor count. run executes on the
// calling task; the other functions are pure.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "engine/engine.h"
#include "velt/pipe.h"

namespace velt {

// The default number of reader tasks: max(processors / 4, 1).
int64_t DefaultReaders(int64_t processors);

// The settings a run derives before loading the model, in place:
// - with config.GPU, readers becomes max(readers, processors - 1) and a batch
//   of exactly 1 becomes 8;
// - a config.Threads of 0 becomes max((processors - readers - 1) / max(Sessions, 1), 1),
//   from readers as adjusted above (before the pipeline's own floor of 1);
//   any other value, negative ones included, stays;
// - settings.sessions becomes config.Sessions.
void Settle(int64_t processors, pipe& settings, engine::Config& config);

// Checks input (a folder, as typed) and lists its images, settles the
// settings, then classifies the images and writes the run-wide CSV at csv,
// the files beside the images unless readonly, and the report. Returns the
// first error that stops the run.
Result<> run(const std::string& input, const std::string& csv, pipe settings, bool readonly,
             engine::Config config);

}  // namespace velt
