// The settings against the machine.
#include "classify/machine_fit.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "base/os.h"

namespace velt::classify {
namespace {

// Sums and products stop here instead of wrapping round, so settings too large to count still
// compare as too large for the machine.
constexpr uint64_t kTop = std::numeric_limits<uint64_t>::max();

// The clamp comes before the cast, because a negative value cast to unsigned would become a huge
// count.
uint64_t Count(int64_t v) { return static_cast<uint64_t>(std::max<int64_t>(v, 1)); }

// The test is made by subtraction, which cannot wrap, because a + b itself might already have done
// so.
uint64_t Add(uint64_t a, uint64_t b) { return a > kTop - b ? kTop : a + b; }

uint64_t Multiply(uint64_t a, uint64_t b) {
  uint64_t product;
  return __builtin_mul_overflow(a, b, &product) ? kTop : product;
}

}  // namespace

Machine ThisMachine(int64_t processors) {
  return Machine{os::PhysicalMemory(), os::ThreadLimit(), processors};
}

// For 4 readers, a batch of 8 and 1 session this is 4 + 16 + 16 = 36 frames.
uint64_t FrameMemory(const PipelineSettings& pipeline, uint64_t frame_bytes) {
  const uint64_t batch = Count(pipeline.batch);
  // Each session gathers a batch of frames and copies it into its buffer.
  uint64_t frames = Add(Count(pipeline.readers), Multiply(2, batch));
  frames = Add(frames, Multiply(Count(pipeline.sessions), Multiply(2, batch)));
  return Multiply(frames, frame_bytes);
}

uint64_t ThreadCount(const PipelineSettings& pipeline, const engine::Config& engine,
                     int64_t processors) {
  // A thread setting of 0 or below means one thread per processor. With 3 sessions, 2 readers and
  // 5 threads the total is 2 + 2 + 15 = 19.
  const uint64_t per_session = engine.threads > 0 ? Count(engine.threads) : Count(processors);
  return Add(Add(2, Count(pipeline.readers)), Multiply(Count(pipeline.sessions), per_session));
}

// Memory is checked first, so settings that break both limits report only the memory. A need equal
// to a limit passes.
Result<> CheckFits(const RunSettings& settings, const Machine& machine, uint64_t frame_bytes) {
  const PipelineSettings& p = settings.pipeline;
  const uint64_t memory = FrameMemory(p, frame_bytes);
  if (machine.memory > 0 && memory > machine.memory) {
    // The message repeats the settings as given, not raised to 1, so that users recognise what
    // they typed.
    return Fail("the settings -j " + std::to_string(p.readers) + " -b " + std::to_string(p.batch) +
                " -s " + std::to_string(p.sessions) + " need " + FormatBytes(memory) +
                " of memory for their frames; this machine has " + FormatBytes(machine.memory) +
                ": choose a smaller -b, -j or -s");
  }
  const uint64_t threads = ThreadCount(p, settings.engine, machine.processors);
  if (machine.thread_limit > 0 && threads > machine.thread_limit) {
    return Fail("the settings -j " + std::to_string(p.readers) + " -s " +
                std::to_string(p.sessions) + " -t " + std::to_string(settings.engine.threads) +
                " need " + std::to_string(threads) + " threads; this machine allows " +
                std::to_string(machine.thread_limit) + ": choose a smaller -j, -s or -t");
  }
  return {};
}

std::string FormatBytes(uint64_t bytes) {
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  // The loop stops at the last unit, so huge counts stay in TiB. For 4,659,200 bytes the value
  // starts as 4550 KiB, is divided once and prints as "4.4 MiB".
  while (unit + 1 < std::size(kUnits) && value >= 1024) {
    value /= 1024;
    ++unit;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f %s", value, kUnits[unit]);
  return buf;
}

}  // namespace velt::classify
