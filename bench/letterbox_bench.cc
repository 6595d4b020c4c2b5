// The model frame of a detector (MegaDetector's: a letterbox to 1280 x 1280,
// float32 RGB / 255, NCHW) beside libjpeg-turbo's raw decode of the same
// files, on one thread, files read from disk as a reader reads them.
//
//   letterbox_bench [rounds]
//
// For each picture size (12 camera-like 4:2:0 JPEGs, quality 90, written to
// a scratch folder): img/s of the raw decode (bench::RawDecodeAll, one
// thread), of prep::DecodeRgb alone (libjpeg's RGB with smooth chroma
// upsampling, rows thrown away) and of prep::MakeFrame into one reused
// frame, each round measuring them one after the other; the ratios are the
// medians of the rounds' rate ratios to the raw decode, with their range,
// then the frame's ratio by processor time (raw ms / frame ms a picture,
// the whole process's), which a busy machine disturbs less.
// Goal: MakeFrame at least 0.90 of the raw rate at 12 megapixels. Last, the
// most heap (operator new) one MakeFrame holds besides the frame, for each
// size: libjpeg's own buffers, through malloc, are not counted.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/os.h"
#include "bench/heap_peak.h"
#include "bench/raw_decode.h"
#include "measure/measure.h"
#include "model/model_io.h"
#include "prep/encode.h"
#include "prep/model_frame.h"
#include "prep/rgb_decode.h"

namespace {

namespace fs = std::filesystem;
using velt::measure::Measure;
using velt::measure::Sample;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "letterbox_bench: %s\n", what.c_str());
  std::exit(1);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string Bytes(const std::string& path) {
  auto r = velt::os::ReadFile(velt::os::PathFromText(path), uint64_t{1} << 30);
  if (!r) Die(r.error().message);
  return *r;
}

std::span<const uint8_t> Span(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  velt::model::ModelInput in;
  in.planes = velt::model::Planes::kRGB;
  in.width = in.height = 1280;
  in.resize = velt::model::ResizeMode::kLetterbox;
  in.element = velt::model::Element::kFloat32;
  in.scale = 1.0f / 255;
  std::vector<uint8_t> frame(in.FrameBytes());

  const fs::path dir = fs::temp_directory_path() / "velt_letterbox_bench";
  fs::create_directories(dir);
  std::printf("letterbox_bench: %d rounds, one thread, frame 1280 x 1280 float32 NCHW\n", rounds);
  std::vector<std::string> memory;
  std::printf("%-10s %9s %9s %9s  %-22s %-22s %-22s %s\n", "picture", "raw img/s", "RGB img/s",
              "frame/s", "RGB / raw (range)", "frame / raw (range)", "same by processor time",
              "goal (12 MP) >= 0.90");
  for (auto [w, h] : {std::pair{1920, 1080}, std::pair{2560, 1920}, std::pair{4000, 3000}}) {
    std::vector<std::string> files;
    for (uint32_t k = 0; k < 12; ++k) {
      velt::prep::EncodeOptions o;
      o.quality = 90;
      auto jpeg = velt::prep::Encode(o, w, h, velt::prep::Pattern(w, h, 3, 100 + k));
      if (!jpeg) Die(jpeg.error().message);
      const fs::path p =
          dir / (std::to_string(w) + "x" + std::to_string(h) + "_" + std::to_string(k) + ".jpg");
      std::ofstream(p, std::ios::binary)
          .write(reinterpret_cast<const char*>(jpeg->data()),
                 static_cast<std::streamsize>(jpeg->size()));
      files.push_back(velt::os::PathText(p));
    }
    std::vector<double> raw, rgb, made, rgb_ratio, frame_ratio, frame_cpu_ratio;
    size_t sink = 0;
    for (int r = 0; r < rounds; ++r) {
      const Sample raw_run = Measure(files.size(), [&] {
        if (auto d = velt::bench::RawDecodeAll(files, 1); !d) Die(d.error().message);
      });
      const Sample rgb_run = Measure(files.size(), [&] {
        for (const std::string& f : files) {
          const std::string bytes = Bytes(f);
          auto d = velt::prep::DecodeRgb(
              Span(bytes), [&](const velt::prep::RgbRows& rows) { sink += rows.rows[0]; });
          if (!d) Die(d.error().message);
        }
      });
      const Sample frame_run = Measure(files.size(), [&] {
        for (const std::string& f : files) {
          const std::string bytes = Bytes(f);
          auto d = velt::prep::MakeFrame(Span(bytes), in, frame);
          if (!d) Die(d.error().message);
          sink += frame[12345];
        }
      });
      raw.push_back(raw_run.rate);
      rgb.push_back(rgb_run.rate);
      made.push_back(frame_run.rate);
      rgb_ratio.push_back(rgb.back() / raw.back());
      frame_ratio.push_back(made.back() / raw.back());
      frame_cpu_ratio.push_back(raw_run.cpu_ms / frame_run.cpu_ms);
    }
    auto range = [](const std::vector<double>& v) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.3f (%.3f-%.3f)", Median(v),
                    *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
      return std::string(buf);
    };
    const bool twelve = int64_t{w} * h >= 12'000'000;
    std::printf("%4dx%-5d %9.1f %9.1f %9.1f  %-22s %-22s %-22s %s\n", w, h, Median(raw),
                Median(rgb), Median(made), range(rgb_ratio).c_str(), range(frame_ratio).c_str(),
                range(frame_cpu_ratio).c_str(),
                twelve ? (Median(frame_ratio) >= 0.90 ? "met" : "MISSED") : "");
    std::fflush(stdout);
    if (sink == 42) std::printf(" ");

    const std::string bytes = Bytes(files[0]);
    velt::bench::ResetHeapPeak();
    const int64_t before = velt::bench::LiveHeapBytes();
    if (auto d = velt::prep::MakeFrame(Span(bytes), in, frame); !d) Die(d.error().message);
    char line[120];
    std::snprintf(line, sizeof line,
                  "%4dx%-5d one MakeFrame holds at most %.0f KB besides the frame", w, h,
                  static_cast<double>(velt::bench::PeakHeapBytes() - before) / 1024);
    memory.push_back(line);
  }
  for (const std::string& m : memory) std::printf("%s\n", m.c_str());
  fs::remove_all(dir);
  return 0;
}
