// The clip reader over arbitrary bytes held in memory: opening, the facts
// and sampling never crash or trip a sanitizer, and every frame handed out
// is whole and numbered in order, within the cap.
//
// Clips whose stream declares more than kMaxPixels pixels are skipped after
// opening: this target's own limit, so that each run decodes small frames
// and the mutations spend their time on the demuxers and decoders.
#include <cstddef>
#include <cstdint>
#include <span>

#include "video/clip.h"
#include "video/sampling.h"

namespace {
constexpr int64_t kMaxPixels = 320 * 240;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velt::video;
  velt::Result<Clip> clip =
      Clip::OpenBytes(std::span<const uint8_t>(data, size), ClipOptions{2, 1});
  if (!clip) return 0;
  const ClipFacts& facts = clip->Facts();
  if (facts.width * facts.height > kMaxPixels) return -1;  // -1: not added to the corpus
  int64_t last = -1, count = 0;
  velt::Result<SampleReport> report = clip->Sample([&](const ClipFrame& f) -> velt::Result<> {
    if (f.number <= last || f.width <= 0 || f.height <= 0) __builtin_trap();
    if (f.rgb.size() != static_cast<size_t>(f.width * f.height * 3)) __builtin_trap();
    last = f.number;
    ++count;
    return {};
  });
  if (report &&
      (count > kMaxFramesPerClip || report->frames.size() != static_cast<size_t>(count))) {
    __builtin_trap();
  }
  return 0;
}
