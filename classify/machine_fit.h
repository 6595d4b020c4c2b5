// Whether a run's settings can work on this machine at all, checked before
// anything is loaded: the frames that the pipeline holds at once must fit
// in the machine's memory, and its threads under the machine's thread
// limit. Pure functions apart from ThisMachine; thread-safe.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "classify/settings.h"
#include "model/frame_layout.h"

namespace velt::classify {

// What the machine offers a run.
struct Machine {
  uint64_t memory = 0;        // physical memory, bytes; 0: unknown
  uint64_t thread_limit = 0;  // threads the process may run; 0: unknown
  int64_t processors = 1;     // logical processors of the process
};

// This machine, from the operating-system layer.
Machine ThisMachine(int64_t processors);

// The bytes of frame memory the pipeline may hold at once: one frame of
// frame_bytes (model::kFrameBytes for the red and green frame, the
// described input's size otherwise) for each reader task, two batches in
// the queue, and for each session task a batch being gathered and a batch
// buffer; values below 1 count as 1, and the sum is held at the top of
// uint64_t.
uint64_t FrameMemory(const PipelineSettings& pipeline, uint64_t frame_bytes = model::kFrameBytes);

// The threads a run starts: the main task, the feeder, the reader tasks and
// for each session the model's threads (engine.threads, or processors when
// it leaves the runtime's default), held at the top of uint64_t.
uint64_t ThreadCount(const PipelineSettings& pipeline, const engine::Config& engine,
                     int64_t processors);

// Fails when the settled settings cannot work on machine with frames of
// frame_bytes, saying what they need and what the machine has:
// "the settings -j J -b B -s S need N of memory for their frames; this
// machine has M: choose a smaller -b, -j or -s" (FrameMemory above the
// physical memory), then "the settings -j J -s S -t T need N threads; this
// machine allows L: choose a smaller -j, -s or -t". What is unknown is not
// checked.
Result<> CheckFits(const RunSettings& settings, const Machine& machine,
                   uint64_t frame_bytes = model::kFrameBytes);

// A byte count for people: "931.8 MiB", "23.4 GiB" (binary units, one
// decimal; "KiB" below a MiB, "TiB" from a TiB on).
std::string FormatBytes(uint64_t bytes);

}  // namespace velt::classify
