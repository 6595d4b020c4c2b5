// The chain's speed beside its two models alone, in the same run:
//
//   chain_bench [--reps=N] [--seconds=S] [--size=WxH] [--config=J,T,S,B]...
//
// bench_chain.onnx (bench_yolo's cost, 1.4 GFLOPs a frame, with boxes
// around strongly coloured squares) names bench_crop_classifier.onnx (a
// MobileNetV2-shaped classifier at 224 x 224, 0.18 GFLOPs a crop). On
// camera-like pictures holding one red square (an animal) and, on every
// third, a green one as well (a vehicle box with a weaker animal box on
// it), each round times, one right after the other:
//  - the detector alone: engine::Model::Run on ready frames, as many tasks
//    as sessions, with the chain's threads, sessions and batch;
//  - the classifier alone: its sessions on ready crops (the chain's own
//    crops of these pictures), as many crops as the chain classifies, its
//    rate given in pictures a second;
//  - the chain: Pipeline::ClassifyAll on the pictures, as velt runs them.
// The ratio of a round is chain / the slower of the two alone; the table
// gives the medians and the range of the rounds' ratios, goal >= 0.90. The
// last columns, for reference: the pipeline of the detector alone (decode
// and detector, the classifier set aside) and the chain's share of it.
// Pictures are made once into BUILD/bench-cache/chain-WxH. Single-threaded
// driver, not thread-safe.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/os.h"
#include "classify/pipeline.h"
#include "classify/settings.h"
#include "engine/engine.h"
#include "measure/measure.h"
#include "measure/model_alone.h"
#include "prep/box_crop.h"
#include "prep/encode.h"

namespace velt::bench {
namespace {

namespace fs = std::filesystem;

struct Setup {
  fs::path cache = VELT_BENCH_CACHE;
  fs::path models = VELT_TEST_MODELS;
  std::string lib;
  int cores = 1;
  int reps = 5;
  double seconds = 3;  // about how long one run of the detector alone takes
  int width = 1920, height = 1080;
  std::vector<std::array<int64_t, 4>> configs;  // j, t, s, b
};

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "chain_bench: %s\n", message.c_str());
  std::exit(1);
}

template <class T>
T Must(Result<T> r, const std::string& context) {
  if (!r) die(context + ": " + r.error().message);
  return std::move(*r);
}

void Must(Result<> r, const std::string& context) {
  if (!r) die(context + ": " + r.error().message);
}

std::string RatioText(double median, double low, double high) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f (%.2f-%.2f)", median, low, high);
  return text;
}

// A square of side pixels at (x, y) in rgb (width pixels a row), clipped.
void Paint(std::vector<uint8_t>& rgb, int width, int height, int x, int y, int side,
           std::array<uint8_t, 3> colour) {
  for (int yy = std::max(y, 0); yy < std::min(y + side, height); ++yy) {
    for (int xx = std::max(x, 0); xx < std::min(x + side, width); ++xx) {
      uint8_t* p = rgb.data() + (static_cast<size_t>(yy) * width + xx) * 3;
      p[0] = colour[0];
      p[1] = colour[1];
      p[2] = colour[2];
    }
  }
}

// 12 pictures of the size, made once: prep's camera-like pattern, a red
// square somewhere on each, a green one too on every third.
std::vector<std::string> ChainPictures(const Setup& setup) {
  const fs::path folder =
      setup.cache / ("chain-" + std::to_string(setup.width) + "x" + std::to_string(setup.height));
  fs::create_directories(folder);
  std::vector<std::string> files;
  for (int i = 0; i < 12; ++i) {
    const fs::path path = folder / ("chain" + std::to_string(i) + ".jpg");
    files.push_back(os::PathText(path));
    if (fs::exists(path)) continue;
    const int w = setup.width, h = setup.height, side = std::max(8, h / 6);
    std::vector<uint8_t> rgb = prep::Pattern(w, h, 3, static_cast<uint32_t>(1000 + i));
    Paint(rgb, w, h, (w - side) * (i % 5) / 4, (h - side) * (i % 3) / 2, side, {230, 20, 30});
    if (i % 3 == 0) Paint(rgb, w, h, (w - side) * (4 - i % 5) / 4, h / 3, side, {20, 230, 30});
    const std::vector<uint8_t> jpeg = Must(prep::Encode({}, w, h, rgb), "encode");
    const fs::path part = folder / ("chain" + std::to_string(i) + ".part");
    std::ofstream(part, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    fs::rename(part, path);
  }
  return files;
}

std::unique_ptr<engine::Model> LoadChain(const Setup& setup, int64_t threads, int64_t sessions) {
  engine::Config c;
  c.model_path = os::PathText(setup.models / "bench_chain.onnx");
  c.library_path = setup.lib;
  c.threads = threads;
  c.sessions = sessions;
  return Must(engine::Load(c), "load bench_chain");
}

std::vector<std::string> Cycle(const std::vector<std::string>& files, size_t n) {
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) out.push_back(files[i % files.size()]);
  return out;
}

struct Settings {
  int64_t j = 1, t = 1, s = 1, b = 1;
  std::string Text() const {
    return std::to_string(j) + "/" + std::to_string(t) + "/" + std::to_string(s) + "/" +
           std::to_string(b);
  }
};

Result<std::vector<results::ImageResult>> Chain(const Settings& s, engine::Model& model,
                                                const std::vector<std::string>& files) {
  classify::Pipeline p{{s.j, s.b, s.s}};
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> progress(std::tmpfile(), std::fclose);
  if (!progress) die("no scratch file for the progress line");
  return p.ClassifyAll(model, files, base::Stopwatch{}, progress.get());
}

void Run(const Setup& setup, const std::vector<std::string>& pictures, const Settings& s,
         const std::string& name) {
  std::unique_ptr<engine::Model> model = LoadChain(setup, s.t, s.s);
  engine::Model& classifier = *model->classifier;
  // The chain once over the distinct pictures: its boxes give the ready
  // crops, and the crops a picture makes on average.
  auto first = Must(Chain(s, *model, pictures), "chain");
  const model::ModelDescription& desc = model->description;
  std::vector<std::vector<uint8_t>> frames, crops;
  classify::BufferPool pool(model->FrameBytes());
  std::vector<std::vector<uint8_t>> cuts;
  for (size_t i = 0; i < pictures.size(); ++i) {
    if (!first[i].error.empty()) die(pictures[i] + ": " + first[i].error);
    classify::Frame f = classify::LoadFrame(pictures[i], 0, pool, &desc.io->input);
    frames.push_back(std::move(f.planes));
    auto bytes = Must(os::ReadFile(os::PathFromText(pictures[i]), uint64_t{1} << 30), pictures[i]);
    std::vector<prep::Box> regions;
    for (const model::Detection& d : first[i].boxes) {
      if (d.species.empty()) continue;
      regions.push_back(prep::CropRegion(d, first[i].width, first[i].height, desc.chain->margin,
                                         desc.chain->square));
    }
    const model::ModelInput& in = desc.chain->classifier->io->input;
    Must(prep::CutRegions(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                          regions, in.pad, cuts),
         pictures[i]);
    for (size_t k = 0; k < regions.size(); ++k) {
      std::vector<uint8_t> crop(classifier.FrameBytes());
      Must(prep::MakeCutFrame(cuts[k], regions[k], in, crop), "crop");
      crops.push_back(std::move(crop));
    }
  }
  if (crops.empty()) die("the chain classified no box");
  const double per_picture = static_cast<double>(crops.size()) / pictures.size();

  auto alone = [&](engine::Model& m, const std::vector<std::vector<uint8_t>>& ready, int64_t n) {
    Result<> r;
    const measure::Sample sample = measure::Measure(
        static_cast<size_t>(n), [&] { r = measure::RunAlone(m, ready, s.s, s.b, n); });
    Must(r, "alone");
    return sample;
  };
  // A warm-up that sizes the runs to --seconds each (the detector alone's).
  const measure::Sample guess = alone(*model, frames, 2 * s.s * s.b);
  const int64_t n =
      std::max<int64_t>(static_cast<int64_t>(setup.seconds * guess.rate), 4 * s.s * s.b);
  const int64_t n_crops = std::max<int64_t>(1, static_cast<int64_t>(n * per_picture + 0.5));
  const std::vector<std::string> files = Cycle(pictures, static_cast<size_t>(n));
  auto pipeline = [&] {
    Result<std::vector<results::ImageResult>> rows;
    const measure::Sample sample =
        measure::Measure(files.size(), [&] { rows = Chain(s, *model, files); });
    Must(rows, "chain");
    for (const results::ImageResult& row : *rows) {
      if (!row.error.empty() || !row.probs) die("chain: " + row.error);
    }
    return sample;
  };
  const auto r = measure::Alternate(
      setup.reps,
      {[&] { return alone(*model, frames, n); }, [&] { return alone(classifier, crops, n_crops); },
       pipeline, [&] {
         // For reference: the pipeline of the detector alone, its
         // classifier set aside for the run.
         std::unique_ptr<engine::Model> aside = std::move(model->classifier);
         const measure::Sample sample = pipeline();
         model->classifier = std::move(aside);
         return sample;
       }});
  model->Close();
  std::vector<double> ratios, det, cls, chain, det_pipeline, to_pipeline;
  for (size_t k = 0; k < r[0].size(); ++k) {
    const double d = r[0][k].rate, c = r[1][k].rate * n / n_crops, v = r[2][k].rate;
    det_pipeline.push_back(r[3][k].rate);
    to_pipeline.push_back(v / r[3][k].rate);
    det.push_back(d);
    cls.push_back(c);
    chain.push_back(v);
    ratios.push_back(v / std::min(d, c));
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  };
  const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
  const double m = median(ratios);
  const auto [plow, phigh] = std::minmax_element(to_pipeline.begin(), to_pipeline.end());
  std::printf("%-9s %-11s %6lld %5.2f  %9.1f %9.1f %9.1f  %-20s %-7s %9.1f  %s\n", name.c_str(),
              s.Text().c_str(), static_cast<long long>(n), per_picture, median(det), median(cls),
              median(chain), RatioText(m, *low, *high).c_str(), m >= 0.90 ? "met" : "MISSED",
              median(det_pipeline), RatioText(median(to_pipeline), *plow, *phigh).c_str());
  std::fflush(stdout);
}

bool ParseConfig(const std::string& text, std::array<int64_t, 4>& out) {
  long long v[4];
  if (std::sscanf(text.c_str(), "%lld,%lld,%lld,%lld", &v[0], &v[1], &v[2], &v[3]) != 4) {
    return false;
  }
  for (int k = 0; k < 4; ++k) out[k] = v[k];
  return true;
}

}  // namespace
}  // namespace velt::bench

int main(int argc, char** argv) {
  using namespace velt::bench;
  Setup setup;
  setup.cores = velt::os::ProcessorCount();
  const fs::path exe = Must(velt::os::ExecutablePath(), "executable path").parent_path();
  setup.lib = velt::os::PathText(exe / velt::os::RuntimeLibraryName());
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    std::array<int64_t, 4> c;
    if (arg.rfind("--reps=", 0) == 0) {
      setup.reps = std::max(1, std::atoi(arg.c_str() + 7));
    } else if (arg.rfind("--size=", 0) == 0 &&
               std::sscanf(arg.c_str() + 7, "%dx%d", &setup.width, &setup.height) == 2) {
    } else if (arg.rfind("--config=", 0) == 0 && ParseConfig(arg.substr(9), c)) {
      setup.configs.push_back(c);
    } else if (arg.rfind("--seconds=", 0) == 0) {
      setup.seconds = std::max(0.1, std::atof(arg.c_str() + 10));
    } else {
      die("usage: chain_bench [--reps=N] [--seconds=S] [--size=WxH] [--config=J,T,S,B]...");
    }
  }
  velt::os::Library pinned = Must(velt::os::Library::Open(setup.lib), "open " + setup.lib);
  const std::vector<std::string> pictures = ChainPictures(setup);

  std::vector<std::pair<std::string, Settings>> runs;
  {
    velt::classify::PipelineSettings p;
    p.readers = velt::classify::DefaultReaders(setup.cores);
    velt::engine::Config c;
    velt::classify::Settle(setup.cores, p, c);
    runs.push_back({"defaults", {p.readers, c.threads, p.sessions, p.batch}});
  }
  if (setup.configs.empty()) {
    // The model side given half the cores left by the readers, so that
    // both models' sessions fit beside each other.
    const int64_t j = std::max(1, setup.cores / 5);
    const int64_t half = std::max<int64_t>(1, (setup.cores - j) / 2);
    runs.push_back({"", {j, half, 1, 1}});
    if (half >= 2) runs.push_back({"", {j, half / 2, 2, 1}});
  } else {
    for (const auto& c : setup.configs) runs.push_back({"", {c[0], c[1], c[2], c[3]}});
  }
  std::printf("chain_bench: %d cores, %dx%d pictures, medians of %d rounds\n", setup.cores,
              setup.width, setup.height, setup.reps);
  std::printf("%-9s %-11s %6s %5s  %9s %9s %9s  %-20s %-7s %9s  %s\n", "", "-j/-t/-s/-b",
              "images", "crops", "det img/s", "cls img/s", "chain/s", "chain/slower (range)",
              ">= 0.90", "det pipe/s", "chain/det pipe (range)");
  for (const auto& [name, s] : runs) Run(setup, pictures, s, name);
  return 0;
}
