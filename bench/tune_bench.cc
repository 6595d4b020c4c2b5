// velt-tune's pick against a full grid search through the pipeline:
//
//   tune_bench [--model=NAME]... [--size=WxH]... [--seconds=S] [--grid-seconds=S] [--reps=N]
//
// For each model of testdata/models (default velt and bench_cnn) and each
// picture size (default 1920x1080 and 4000x3000), on the cores of the
// affinity mask (taskset -c 0,1 tune_bench gives 2): velt-tune's search
// with -seconds S (default 30); then every setting of its search space and
// velt's defaults through the pipeline, about --grid-seconds each (default
// 1); then the pick, the grid's three fastest and the defaults again in
// --reps alternating rounds (default 3), whose medians give the table: the
// defaults, the pick, the grid's best, and pick / best with its range over
// the rounds. Goal: pick / best >= 0.90. Single-threaded, not thread-safe.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/os.h"
#include "measure/cards.h"
#include "measure/measure.h"
#include "tune/pipeline_stage.h"
#include "tune/settings_space.h"
#include "tune/tuner.h"
#include "tune/velt_calls.h"

namespace velt::bench {
namespace {

namespace fs = std::filesystem;
using tune::Settings;

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "tune_bench: %s\n", message.c_str());
  std::exit(1);
}

template <class T>
T must(Result<T> r, const std::string& context) {
  if (!r) die(context + ": " + r.error().message);
  return std::move(*r);
}

struct Setup {
  fs::path cache = VELT_BENCH_CACHE;
  fs::path models = VELT_TEST_MODELS;
  std::string lib;
  int cores = 1;
  double seconds = 30, grid_seconds = 1;
  int reps = 3;
  std::vector<std::string> models_wanted;
  std::vector<measure::CardPictureSize> sizes;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void OneCase(const Setup& setup, const std::string& name, measure::CardPictureSize size) {
  const tune::Target target{os::PathText(setup.models / (name + ".onnx")), setup.lib};
  const std::vector<std::string> pictures =
      must(measure::CachedPictures(setup.cache, size, 12), "pictures " + size.Name());
  const std::vector<std::vector<uint8_t>> ready = must(tune::ReadyFrames(pictures, 4), "frames");

  // velt-tune's search, as the program runs it.
  tune::TuneRequest request;
  request.target = target;
  request.cores = setup.cores;
  request.seconds = setup.seconds;
  const auto t0 = std::chrono::steady_clock::now();
  const tune::Pick pick = must(tune::Tune(request, pictures), "velt-tune's search");
  const double tune_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  // The grid: every setting of the space, and the defaults.
  std::vector<Settings> grid = tune::SearchSpace(setup.cores);
  const Settings defaults = tune::DefaultSettings(setup.cores);
  if (std::find(grid.begin(), grid.end(), defaults) == grid.end()) grid.push_back(defaults);
  std::vector<std::pair<double, Settings>> measured;
  double guess = pick.best.rate;
  for (const Settings& s : grid) {
    const double rate =
        must(tune::MeasurePipeline(target, s, pictures, ready, guess, setup.grid_seconds),
             "grid " + s.Flags());
    measured.push_back({rate, s});
  }
  std::sort(measured.begin(), measured.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });

  // The finalists in alternating rounds: the pick, the grid's three
  // fastest (one of them may be the pick), the defaults.
  std::vector<Settings> finalists = {pick.best.settings};
  for (size_t k = 0; k < measured.size() && finalists.size() < 4; ++k) {
    if (std::find(finalists.begin(), finalists.end(), measured[k].second) == finalists.end()) {
      finalists.push_back(measured[k].second);
    }
  }
  const size_t defaults_at =
      std::find(finalists.begin(), finalists.end(), defaults) - finalists.begin();
  if (defaults_at == finalists.size()) finalists.push_back(defaults);
  std::vector<std::vector<double>> rounds(finalists.size());
  for (int r = 0; r < setup.reps; ++r) {
    for (size_t k = 0; k < finalists.size(); ++k) {
      rounds[k].push_back(must(tune::MeasurePipeline(target, finalists[k], pictures, ready, guess,
                                                     1.5 * setup.grid_seconds),
                               "final " + finalists[k].Flags()));
    }
  }
  // The grid's best: the fastest finalist by median (the pick and the
  // defaults are points of the grid too).
  size_t best = 0;
  for (size_t k = 1; k < finalists.size(); ++k) {
    if (median(rounds[k]) > median(rounds[best])) best = k;
  }
  std::vector<double> ratios;
  for (int r = 0; r < setup.reps; ++r) ratios.push_back(rounds[0][r] / rounds[best][r]);
  const double ratio = median(rounds[0]) / median(rounds[best]);
  std::printf(
      "%-9s %-9s %5d  %-18s %6.0f  %-18s %6.0f  %-18s %6.0f  %5.2f (%.2f-%.2f)  %-6s %5.0f s  %zu\n",
      name.c_str(), size.Name().c_str(), setup.cores, defaults.Flags().c_str(),
      median(rounds[defaults_at]), pick.best.settings.Flags().c_str(), median(rounds[0]),
      finalists[best].Flags().c_str(), median(rounds[best]), ratio,
      *std::min_element(ratios.begin(), ratios.end()),
      *std::max_element(ratios.begin(), ratios.end()), ratio >= 0.90 ? "met" : "MISSED",
      tune_seconds, grid.size());
  std::printf("          grid's five fastest (one run each):");
  for (size_t k = 0; k < std::min<size_t>(5, measured.size()); ++k) {
    std::printf("  %s %.0f", measured[k].second.Flags().c_str(), measured[k].first);
  }
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace
}  // namespace velt::bench

int main(int argc, char** argv) {
  using namespace velt::bench;
  Setup setup;
  setup.cores = velt::os::ProcessorCount();
  const fs::path exe_folder = must(velt::os::ExecutablePath(), "executable path").parent_path();
  setup.lib = velt::os::PathText(exe_folder / velt::os::RuntimeLibraryName());
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg.rfind("--model=", 0) == 0) {
      setup.models_wanted.push_back(arg.substr(8));
    } else if (velt::measure::CardPictureSize z;
               arg.rfind("--size=", 0) == 0 &&
               std::sscanf(arg.c_str() + 7, "%dx%d", &z.width, &z.height) == 2) {
      setup.sizes.push_back(z);
    } else if (arg.rfind("--seconds=", 0) == 0) {
      setup.seconds = std::max(1.0, std::atof(arg.c_str() + 10));
    } else if (arg.rfind("--grid-seconds=", 0) == 0) {
      setup.grid_seconds = std::max(0.1, std::atof(arg.c_str() + 15));
    } else if (arg.rfind("--reps=", 0) == 0) {
      setup.reps = std::max(1, std::atoi(arg.c_str() + 7));
    } else {
      die("usage: tune_bench [--model=NAME]... [--size=WxH]... [--seconds=S] [--grid-seconds=S] "
          "[--reps=N]");
    }
  }
  if (setup.models_wanted.empty()) setup.models_wanted = {"velt", "bench_cnn"};
  if (setup.sizes.empty()) setup.sizes = {{1920, 1080}, {4000, 3000}};

  // The runtime library stays mapped while models are loaded and closed.
  velt::os::Library pinned = must(velt::os::Library::Open(setup.lib), "open " + setup.lib);
  std::printf(
      "tune_bench: %d cores; velt-tune -seconds %.0f; grid runs of about %.1f s; "
      "finalists in %d alternating rounds (medians, pick/best range over rounds)\n",
      setup.cores, setup.seconds, setup.grid_seconds, setup.reps);
  std::printf("%-9s %-9s %5s  %-18s %6s  %-18s %6s  %-18s %6s  %-17s  %-6s %7s  %s\n", "model",
              "picture", "cores", "defaults", "img/s", "velt-tune's pick", "img/s", "grid's best",
              "img/s", "pick/best (range)", "goal", "search", "grid");
  std::fflush(stdout);
  for (const std::string& name : setup.models_wanted) {
    for (velt::measure::CardPictureSize size : setup.sizes) OneCase(setup, name, size);
  }
  return 0;
}
