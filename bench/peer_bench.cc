// velt against a user's detector script in Node.js (bench/peer/detect.mjs:
// sharp letterboxes each picture, onnxruntime-node runs the same graph on
// the same ONNX Runtime release), both as programs a user starts, on the
// same card of pictures with the same threads, one after the other in each
// round:
//
//   peer_bench --peer=DIR [--reps=N] [--images=N] [--size=WxH] [--model=NAME]
//              [--jobs=K]...
//
// DIR holds detect.mjs and its node_modules (bench/peer_bench.sh installs
// them). velt runs read-only with its default settings for this machine's
// processor count (the affinity mask, as for velt itself): J readers and one
// session of T intra-op threads. The script gets the same threads: T
// intra-op threads in its one session, J of libuv's threads for sharp (one
// thread per picture each) and K pictures in flight (default J + 1). Each
// rate is pictures over the whole program's wall-clock time (start-up and
// model load included); the speed-up is the median of the rounds' ratios,
// with their range. Single-threaded, not thread-safe.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/os.h"
#include "classify/settings.h"
#include "measure/cards.h"
#include "measure/measure.h"

namespace velt::bench {
namespace {

namespace fs = std::filesystem;

constexpr double kGoal = 1.5;  // velt's rate over the script's

struct Setup {
  fs::path cache = VELT_BENCH_CACHE;
  fs::path models = VELT_TEST_MODELS;
  fs::path exe_folder;
  fs::path peer;  // --peer
  int cores = 1;
  int reps = 5;
  int images = 480;
  measure::CardPictureSize size{1920, 1080};
  std::string model = "bench_yolo";
  std::vector<int> jobs;  // --jobs; empty: readers + 1
};

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "peer_bench: %s\n", message.c_str());
  std::exit(1);
}

template <class T>
T Must(Result<T> r, const std::string& context) {
  if (!r) die(context + ": " + r.error().message);
  return std::move(*r);
}

std::string Quoted(const fs::path& p) { return "'" + os::PathText(p) + "'"; }

// Runs a shell command; a failure stops the benchmark, pointing at the file
// that holds the command's error output.
void Run(const std::string& command, const fs::path& errors) {
  if (std::system(command.c_str()) != 0) die("failed: " + command + "; see " + os::PathText(errors));
}

int64_t LineCount(const fs::path& file) {
  std::ifstream in(file);
  int64_t n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

struct Side {
  std::string command;
  fs::path csv, errors;
  fs::path output;  // the script's standard output: "N pictures, B boxes"
  // The boxes the side's last run wrote (velt's box table, the script's CSV).
  fs::path boxes;
};

Side VeltSide(const Setup& setup, const fs::path& card) {
  Side s;
  s.csv = setup.cache / "peer_velt.csv";
  s.boxes = setup.cache / "peer_velt_boxes.csv";
  s.errors = setup.cache / "peer_velt_stderr.txt";
  s.command = Quoted(setup.exe_folder / "velt") + " -model " +
              Quoted(setup.models / (setup.model + ".onnx")) + " -readonly=true -o " +
              Quoted(s.csv) + " " + Quoted(card) + " > /dev/null 2> " + Quoted(s.errors);
  return s;
}

Side PeerSide(const Setup& setup, const fs::path& card, int64_t readers, int64_t threads,
              int jobs) {
  Side s;
  s.csv = setup.cache / "peer_node_boxes.csv";
  s.boxes = s.csv;
  s.errors = setup.cache / "peer_node_stderr.txt";
  s.output = setup.cache / "peer_node_stdout.txt";
  s.command = "cd " + Quoted(setup.peer) + " && UV_THREADPOOL_SIZE=" + std::to_string(readers) +
              " node detect.mjs --model=" + Quoted(setup.models / (setup.model + ".onnx")) +
              " --threads=" + std::to_string(threads) + " --jobs=" + std::to_string(jobs) +
              " --out=" + Quoted(s.csv) + " " + Quoted(card) + " > " + Quoted(s.output) + " 2> " +
              Quoted(s.errors);
  return s;
}

// One run of a side over the card: every picture must come back.
measure::Sample Time(const Side& side, int images, bool velt) {
  const measure::Sample sample =
      measure::Measure(static_cast<size_t>(images), [&] { Run(side.command, side.errors); });
  // velt's table: a header and a row per picture; the script counts them.
  if (velt && LineCount(side.csv) != images + 1) die(os::PathText(side.csv) + ": rows missing");
  if (!velt) {
    std::ifstream in(side.output);
    int done = -1;
    if (!(in >> done) || done != images) die(os::PathText(side.output) + ": pictures missing");
  }
  return sample;
}

std::string RatioText(const measure::Ratio& r) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2fx (%.2f-%.2f)", r.median, r.low, r.high);
  return text;
}

}  // namespace
}  // namespace velt::bench

int main(int argc, char** argv) {
  using namespace velt::bench;
  namespace measure = velt::measure;
  Setup setup;
  setup.cores = velt::os::ProcessorCount();
  setup.exe_folder = Must(velt::os::ExecutablePath(), "executable path").parent_path();
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg.rfind("--peer=", 0) == 0) {
      setup.peer = velt::os::PathFromText(arg.substr(7));
    } else if (arg.rfind("--reps=", 0) == 0) {
      setup.reps = std::max(1, std::atoi(arg.c_str() + 7));
    } else if (arg.rfind("--images=", 0) == 0) {
      setup.images = std::max(1, std::atoi(arg.c_str() + 9));
    } else if (arg.rfind("--size=", 0) == 0 &&
               std::sscanf(arg.c_str() + 7, "%dx%d", &setup.size.width, &setup.size.height) == 2) {
    } else if (arg.rfind("--model=", 0) == 0) {
      setup.model = arg.substr(8);
    } else if (arg.rfind("--jobs=", 0) == 0 && std::atoi(arg.c_str() + 7) > 0) {
      setup.jobs.push_back(std::atoi(arg.c_str() + 7));
    } else {
      die("usage: peer_bench --peer=DIR [--reps=N] [--images=N] [--size=WxH] [--model=NAME] "
          "[--jobs=K]...");
    }
  }
  if (setup.peer.empty()) die("--peer=DIR is needed (bench/peer_bench.sh gives it)");
  if (!std::filesystem::exists(setup.peer / "detect.mjs")) {
    die(velt::os::PathText(setup.peer / "detect.mjs") + " is missing");
  }

  // velt's own settings for this machine: readers, and the intra-op threads
  // of its one session.
  velt::classify::PipelineSettings p;
  p.readers = velt::classify::DefaultReaders(setup.cores);
  velt::engine::Config c;
  velt::classify::Settle(setup.cores, p, c);
  if (setup.jobs.empty()) setup.jobs.push_back(static_cast<int>(p.readers) + 1);

  const std::vector<std::string> pictures =
      Must(measure::CachedPictures(setup.cache, setup.size, 12), "pictures");
  const std::filesystem::path card = Must(measure::LinkedCard(pictures, setup.images), "card");

  std::printf(
      "peer_bench: %d cores, %s on %d pictures of %s, medians of %d rounds\n"
      "velt: -j %lld readers, 1 session of -t %lld threads; script: %lld libuv threads for sharp,\n"
      "1 session of %lld intra-op threads\n",
      setup.cores, setup.model.c_str(), setup.images, setup.size.Name().c_str(), setup.reps,
      static_cast<long long>(p.readers), static_cast<long long>(c.threads),
      static_cast<long long>(p.readers), static_cast<long long>(c.threads));
  std::printf("%-13s %10s %12s  %10s %12s  %-20s goal >= %.1fx\n", "files at once",
              "velt img/s", "script img/s", "velt boxes", "script boxes", "speed-up (range)",
              kGoal);
  const Side velt = VeltSide(setup, card);
  for (int jobs : setup.jobs) {
    const Side peer = PeerSide(setup, card, p.readers, c.threads, jobs);
    Time(velt, setup.images, true);  // a warm-up of each: file cache, start-up
    Time(peer, setup.images, false);
    const auto r =
        measure::Alternate(setup.reps, {[&] { return Time(velt, setup.images, true); },
                                        [&] { return Time(peer, setup.images, false); }});
    const measure::Ratio ratio = measure::RateRatio(r[0], r[1]);
    std::printf("%-13d %10.1f %12.1f  %10lld %12lld  %-20s %s\n", jobs, measure::Median(r[0]).rate,
                measure::Median(r[1]).rate, static_cast<long long>(LineCount(velt.boxes) - 1),
                static_cast<long long>(LineCount(peer.boxes) - 1), RatioText(ratio).c_str(),
                ratio.median >= kGoal ? "met" : "MISSED");
    std::printf("%-13s rounds", "");
    for (double v : ratio.rounds) std::printf(" %.2f", v);
    std::printf("\n");
    std::fflush(stdout);
  }
  return 0;
}
