// clip_bench: velt's clip stage, as its readers run it: open a clip,
// sample it at -video-fps, and prepare every sampled frame for the model
// (video::Clip::Sample into prep::LoadRgbInto), timed over reps rounds.
// bench/clip_bench.sh runs it side by side with FFmpeg decoding every frame
// and with bench/needed_decode.cc on the same clip and threads;
// bench/clip_card_bench.sh on a card of clips beside velt -video.
//
//   clip_bench CLIP RATE THREADS [REPS [noprep]]
//   clip_bench -card READERS RATE THREADS REPS CLIP...
//
// The first form reads one clip at a time; noprep leaves out the
// preparation for the model (the frames are still converted to RGB), to
// show what it costs. It prints "seconds S decoded D sampled N seeks K",
// S the median round's wall time. The second reads every CLIP once a round
// on READERS threads that take the clips in turn from a shared counter,
// each clip's decoder on THREADS threads, as velt's readers do, and prints
// "seconds S clips C frames N decoded D", S the median round's wall time
// and N the frames handed to the model. Exits 1 when a clip fails.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "model/frame_layout.h"
#include "prep/prep.h"
#include "video/clip.h"

namespace {

// One clip through the clip stage into frame; exits 1 on failure.
velt::video::SampleReport ReadClip(const char* path, double rate, int threads, bool prepare,
                                   std::vector<uint8_t>& frame) {
  auto clip = velt::video::Clip::Open(path, {rate, threads});
  if (!clip) {
    std::fprintf(stderr, "clip_bench: %s: %s\n", path, clip.error().message.c_str());
    std::exit(1);
  }
  auto report = clip->Sample([&](const velt::video::ClipFrame& f) -> velt::Result<> {
    if (!prepare) return {};
    auto size = velt::prep::LoadRgbInto(f.rgb, f.width, f.height, 3 * f.width, frame);
    if (!size) return std::unexpected(size.error());
    return {};
  });
  if (!report) {
    std::fprintf(stderr, "clip_bench: %s: %s\n", path, report.error().message.c_str());
    std::exit(1);
  }
  return *report;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int Card(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: clip_bench -card READERS RATE THREADS REPS CLIP...\n");
    return 2;
  }
  const int readers = std::max(1, std::atoi(argv[2]));
  const double rate = std::atof(argv[3]);
  const int threads = std::atoi(argv[4]);
  const int reps = std::max(1, std::atoi(argv[5]));
  const std::vector<const char*> clips(argv + 6, argv + argc);
  std::vector<double> seconds;
  int64_t frames = 0, decoded = 0;
  for (int r = 0; r < reps; ++r) {
    std::atomic<size_t> taken{0};
    std::atomic<int64_t> round_frames{0}, round_decoded{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int w = 0; w < readers; ++w) {
      workers.emplace_back([&] {
        std::vector<uint8_t> frame(velt::model::kFrameBytes);
        for (size_t i = taken++; i < clips.size(); i = taken++) {
          const velt::video::SampleReport report = ReadClip(clips[i], rate, threads, true, frame);
          round_frames += static_cast<int64_t>(report.frames.size());
          round_decoded += report.decoded;
        }
      });
    }
    for (std::thread& t : workers) t.join();
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    frames = round_frames;
    decoded = round_decoded;
  }
  std::printf("seconds %.3f clips %zu frames %lld decoded %lld\n", Median(seconds), clips.size(),
              static_cast<long long>(frames), static_cast<long long>(decoded));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "-card") return Card(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: clip_bench CLIP RATE THREADS [REPS [noprep]]\n");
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
    last = ReadClip(argv[1], rate, threads, prepare, frame);
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::printf("seconds %.3f decoded %lld sampled %zu seeks %lld\n", Median(seconds),
              static_cast<long long>(last.decoded), last.frames.size(),
              static_cast<long long>(last.seeks));
  return 0;
}
