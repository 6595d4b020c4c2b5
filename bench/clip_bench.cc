// clip_bench: velt's clip stage on one clip, as a reader runs it: open,
// sample at -video-fps, and prepare every sampled frame for the model
// (video::Clip::Sample into prep::LoadRgbInto), timed over reps rounds.
// bench/clip_bench.sh runs it side by side with FFmpeg decoding every frame
// of the same clip on the same threads. One process, one clip at a time.
//
//   clip_bench CLIP RATE THREADS [REPS [noprep]]
//
// noprep leaves out the preparation for the model (the frames are still
// converted to RGB), to show what it costs.
// Prints one line: "seconds S decoded D sampled N seeks K", S the median
// round's wall time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/frame_layout.h"
#include "prep/prep.h"
#include "video/clip.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: clip_bench CLIP RATE THREADS [REPS]\n");
    return 2;
  }
  const double rate = std::atof(argv[2]);
  const int threads = std::atoi(argv[3]);
  const int reps = argc > 4 ? std::atoi(argv[4]) : 3;
  const bool prepare = !(argc > 5 && std::string(argv[5]) == "noprep");
  std::vector<uint8_t> frame(velt::model::kFrameBytes);
  std::vector<double> seconds;
  velt::video::SampleReport last;
  for (int r = 0; r < reps; ++r) {
    const auto start = std::chrono::steady_clock::now();
    auto clip = velt::video::Clip::Open(argv[1], {rate, threads});
    if (!clip) {
      std::fprintf(stderr, "clip_bench: %s\n", clip.error().message.c_str());
      return 1;
    }
    auto report = clip->Sample([&](const velt::video::ClipFrame& f) -> velt::Result<> {
      if (!prepare) return {};
      auto size = velt::prep::LoadRgbInto(f.rgb, f.width, f.height, 3 * f.width, frame);
      if (!size) return std::unexpected(size.error());
      return {};
    });
    if (!report) {
      std::fprintf(stderr, "clip_bench: %s\n", report.error().message.c_str());
      return 1;
    }
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    last = *report;
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("seconds %.3f decoded %lld sampled %zu seeks %lld\n", seconds[seconds.size() / 2],
              static_cast<long long>(last.decoded), last.frames.size(),
              static_cast<long long>(last.seeks));
  return 0;
}
