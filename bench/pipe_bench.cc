// Whole-pipeline speed and memory, each figure measured beside its yardstick
// in the same run:
//
//   pipe_bench [decode] [stages] [model] [pool] [memory] [--reps=N]
//              [--size=WxH]... [--model=NAME] [--seconds=S] [--config=J,T,S,B]...
//
// decode: the pipeline with the cheap models simple.onnx and velt.onnx
//   against libjpeg-turbo alone decoding the same files, with as many
//   decoding threads as readers (by default the cores less one).
// stages: one thread, one image at a time: raw decode, a reader's load and
//   a session's step per image, and the share of the raw rate they allow.
// model:  the pipeline with bench_cnn.onnx (or --model) against the same
//   model run alone on ready frames with the same threads, sessions and
//   batch, for the settings the defaults give and a list of others (or the
//   --config ones), on 1920 x 1080 pictures (or the first --size), each run
//   lasting about --seconds (default 3).
// pool:   the pipeline's stages with the buffer pool against the same stages
//   with a new buffer for every image.
// memory: peak resident memory of the velt executable (under GNU time) on
//   cards of 100 and 2000 pictures of 4000 x 3000.
// Without a section name it runs them all. The processor count comes from
// the affinity mask (taskset -c 0,1 pipe_bench gives 2). Each figure is the
// median of --reps rounds (default 5) in which the measurements compared
// run one after the other; ratios are the median of the rounds' ratios,
// with their range. Single-threaded, not thread-safe.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/os.h"
#include "measure/cards.h"
#include "bench/frame_allocs.h"
#include "measure/measure.h"
#include "measure/model_alone.h"
#include "bench/raw_decode.h"
#include "bench/unpooled.h"
#include "engine/engine.h"
#include "prep/prep.h"
#include "classify/pipeline.h"
#include "classify/settings.h"

namespace velt::bench {
namespace {

namespace fs = std::filesystem;

// Where things are: the cache of pictures in the build tree, the committed
// test models, and the velt executable and runtime library beside this one.
struct Setup {
  fs::path cache = VELT_BENCH_CACHE;
  fs::path models = VELT_TEST_MODELS;
  fs::path exe_folder;
  std::string lib;
  int cores = 1;
  int reps = 5;
  std::vector<measure::CardPictureSize> sizes;  // --size; empty: each section's own
  std::string model = "bench_cnn";              // --model, for the model section
  double seconds = 3;                           // --seconds: one model-section run
  std::vector<std::array<int64_t, 4>> configs;  // j, t, s, b from --config
};

// The settings of one measurement, named as velt's options.
struct Settings {
  int64_t j = 1, t = 1, s = 1, b = 1;
  std::string Text() const {
    return std::to_string(j) + "/" + std::to_string(t) + "/" + std::to_string(s) + "/" +
           std::to_string(b);
  }
};

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "pipe_bench: %s\n", message.c_str());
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

std::unique_ptr<engine::Model> LoadModel(const Setup& setup, const std::string& name,
                                         int64_t threads, int64_t sessions) {
  engine::Config c;
  c.model_path = os::PathText(setup.models / (name + ".onnx"));
  c.library_path = setup.lib;
  c.threads = threads;
  c.sessions = sessions;
  return Must(engine::Load(c), "load " + name);
}

// The pipeline as the program runs it, its progress line into a scratch
// file. Every image must come back classified.
measure::Sample RunPipeline(const Settings& s, engine::Model& model,
                            const std::vector<std::string>& files) {
  classify::Pipeline p{{s.j, s.b, s.s}};
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> progress(std::tmpfile(), std::fclose);
  if (!progress) die("no scratch file for the progress line");
  Result<std::vector<results::ImageResult>> rows;
  const measure::Sample sample = measure::Measure(
      files.size(), [&] { rows = p.ClassifyAll(model, files, base::Stopwatch{}, progress.get()); });
  if (!rows) die("ClassifyAll: " + rows.error().message);
  for (size_t i = 0; i < rows->size(); ++i) {
    if (!(*rows)[i].error.empty()) die(files[i] + ": " + (*rows)[i].error);
    if (!(*rows)[i].probs) die(files[i] + ": no prediction");
  }
  return sample;
}

measure::Sample RawDecode(const std::vector<std::string>& files, int threads) {
  Result<> r;
  const measure::Sample sample =
      measure::Measure(files.size(), [&] { r = RawDecodeAll(files, threads); });
  Must(r, "raw decode");
  return sample;
}

// Decoding alone on one thread moves about this many pixels a second here;
// it sizes the runs to a couple of seconds each.
constexpr double kPixelsPerThreadSecond = 2.0e8;

size_t ImagesFor(measure::CardPictureSize size, int threads, double seconds_wanted) {
  const double pixels = static_cast<double>(size.width) * size.height;
  return static_cast<size_t>(
      std::max(40.0, seconds_wanted * kPixelsPerThreadSecond * threads / pixels));
}

std::vector<std::string> Pictures(const Setup& setup, measure::CardPictureSize size) {
  return Must(measure::CachedPictures(setup.cache, size, 12), "pictures " + size.Name());
}

std::vector<measure::CardPictureSize> SizesOf(const Setup& setup) {
  if (!setup.sizes.empty()) return setup.sizes;
  return {{1920, 1080}, {2560, 1920}, {4000, 3000}};
}

// The settings the program derives for this many cores from -j readers
// (its default -j when readers is 0) and the other options at their
// defaults.
Settings Settled(int cores, int64_t readers = 0) {
  classify::PipelineSettings p;
  p.readers = readers > 0 ? readers : classify::DefaultReaders(cores);
  engine::Config c;
  classify::Settle(cores, p, c);
  return {p.readers, c.threads, p.sessions, p.batch};
}

// The frame a reader makes of file for the model described by desc: red
// plane then green, or the frame its input describes.
std::vector<uint8_t> ReadyFrame(const std::string& file, const model::ModelDescription& desc = {}) {
  const model::ModelInput* input = desc.io ? &desc.io->input : nullptr;
  classify::BufferPool pool(input ? input->FrameBytes() : model::kFrameBytes);
  classify::Frame f = LoadFrame(file, 0, pool, input);
  if (!f.result.error.empty()) die(file + ": " + f.result.error);
  return std::move(f.planes);
}

const char* Verdict(double ratio, double goal) { return ratio >= goal ? "met" : "MISSED"; }

// The decode section's goal: small pictures, where the pipeline's own work
// per image weighs most, need not reach quite as close to the raw rate.
double DecodeGoal(measure::CardPictureSize size) {
  return int64_t{size.width} * size.height <= 1920 * 1080 ? 0.88 : 0.90;
}

std::string RatioText(const measure::Ratio& r) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f (%.2f-%.2f)", r.median, r.low, r.high);
  return text;
}

// Each round's ratio, in round order: "rounds 0.97 1.01 ...".
std::string RoundsText(const measure::Ratio& r) {
  std::string text = "rounds";
  for (double v : r.rounds) {
    char one[16];
    std::snprintf(one, sizeof one, " %.2f", v);
    text += one;
  }
  return text;
}

// --- decode ------------------------------------------------------------------

void DecodeSection(const Setup& setup) {
  std::vector<Settings> runs;
  if (setup.configs.empty()) {
    runs.push_back(Settled(setup.cores, std::max(setup.cores - 1, 1)));
  } else {
    for (const auto& c : setup.configs) runs.push_back({c[0], c[1], c[2], c[3]});
  }
  std::printf("\n== decode-bound: cheap models; raw decode on as many threads as readers ==\n");
  std::printf("%-10s %-7s %-11s %6s  %9s %7s  %9s %7s  %-20s %s\n", "picture", "model",
              "-j/-t/-s/-b", "images", "raw img/s", "cpu ms", "velt img/s", "cpu ms",
              "ratio (range)", "goal");
  for (measure::CardPictureSize size : SizesOf(setup)) {
    for (const Settings& s : runs) {
      const int readers = static_cast<int>(std::max<int64_t>(s.j, 1));
      const std::vector<std::string> files =
          measure::Cycle(Pictures(setup, size), ImagesFor(size, readers, 1.5));
      for (const char* name : {"simple", "velt"}) {
        std::unique_ptr<engine::Model> model = LoadModel(setup, name, s.t, s.s);
        // One short pass of each first: file cache, runtime start-up.
        RawDecode(measure::Cycle(files, 2 * readers), readers);
        RunPipeline(s, *model, measure::Cycle(files, 2 * readers));
        const auto r =
            measure::Alternate(setup.reps, {[&] { return RawDecode(files, readers); },
                                            [&] { return RunPipeline(s, *model, files); }});
        model->Close();
        const measure::Sample raw = Median(r[0]), velt = Median(r[1]);
        const measure::Ratio ratio = RateRatio(r[1], r[0]);
        std::printf("%-10s %-7s %-11s %6zu  %9.1f %7.2f  %9.1f %7.2f  %-20s %.2f %s\n",
                    size.Name().c_str(), name, s.Text().c_str(), files.size(), raw.rate, raw.cpu_ms,
                    velt.rate, velt.cpu_ms, RatioText(ratio).c_str(), DecodeGoal(size),
                    Verdict(ratio.median, DecodeGoal(size)));
        std::fflush(stdout);
      }
    }
  }
}

// --- stages ------------------------------------------------------------------

// One thread, one image at a time: what each stage costs per image, beside
// libjpeg-turbo alone. Timed on a single thread, these figures move little
// when other programs share the machine, unlike the throughputs above. When
// every core is busy, the pipeline can reach at most raw / (load + session)
// of the raw rate; its one session task must also keep up on its own, which
// caps it at 1000 / session img/s.
void StagesSection(const Setup& setup) {
  std::printf("\n== stages on one thread, ms per image (medians) ==\n");
  const std::vector<uint8_t> ready = ReadyFrame(Pictures(setup, SizesOf(setup)[0])[0]);
  // The session task's work for one frame: copy it into the batch buffer,
  // run the model on it.
  double session[2] = {0, 0};
  const char* names[2] = {"simple", "velt"};
  for (int k = 0; k < 2; ++k) {
    std::unique_ptr<engine::Model> model = LoadModel(setup, names[k], 1, 1);
    std::vector<uint8_t> batch(model::kFrameBytes);
    constexpr int kCalls = 40;
    auto step = [&] {
      for (int c = 0; c < kCalls; ++c) {
        std::copy(ready.begin(), ready.end(), batch.begin());
        Must(model->Run(batch, 1), names[k]);
      }
    };
    step();
    session[k] = 1000.0 / measure::Median(
                              measure::Alternate(
                                  setup.reps, {[&] { return measure::Measure(kCalls, step); }})[0])
                              .rate;
    model->Close();
  }
  std::printf(
      "session step (copy one Frame, Run): simple %.2f ms, velt.onnx %.2f ms; one\n"
      "session task caps the pipeline at %.0f and %.0f img/s\n",
      session[0], session[1], 1000.0 / session[0], 1000.0 / session[1]);
  std::printf("%-10s  %8s %8s %8s  %s\n", "picture", "raw", "load", "load/raw",
              "raw/(load+simple)");
  for (measure::CardPictureSize size : SizesOf(setup)) {
    const std::vector<std::string> files =
        measure::Cycle(Pictures(setup, size), ImagesFor(size, 1, 0.4));
    // load as a reader runs it: read, capture time, LoadInto a buffer from
    // the pool, which gets it back at once.
    classify::BufferPool pool;
    auto load_all = [&] {
      for (size_t i = 0; i < files.size(); ++i) {
        classify::Frame f = LoadFrame(files[i], static_cast<int64_t>(i), pool);
        if (!f.result.error.empty()) die(files[i] + ": " + f.result.error);
        pool.Give(std::move(f.planes));
      }
    };
    load_all();
    const auto r =
        measure::Alternate(setup.reps, {[&] { return RawDecode(files, 1); },
                                        [&] { return measure::Measure(files.size(), load_all); }});
    const double raw = 1000.0 / measure::Median(r[0]).rate, loaded = 1000.0 / Median(r[1]).rate;
    std::printf("%-10s  %8.2f %8.2f %8.3f  %.3f\n", size.Name().c_str(), raw, loaded, loaded / raw,
                raw / (loaded + session[0]));
    std::fflush(stdout);
  }
}

// --- model -------------------------------------------------------------------

measure::Sample Alone(engine::Model& model, const std::vector<std::vector<uint8_t>>& ready,
                      const Settings& s, int64_t n) {
  Result<> r;
  const measure::Sample sample = measure::Measure(
      static_cast<size_t>(n), [&] { r = measure::RunAlone(model, ready, s.s, s.b, n); });
  Must(r, "model alone");
  return sample;
}

// The settings tried besides the defaults: j readers from 1 to a third of
// the cores, the other cores (all of them too, on three cores or fewer) to
// the model as one-thread sessions with batches of 1 and 4, as two-thread
// sessions, and, with the fewest readers, as one session.
std::vector<Settings> Candidates(int cores) {
  std::vector<Settings> out;
  for (int64_t j = 1; j <= std::max(1, (cores + 2) / 3); ++j) {
    std::vector<int64_t> budgets;
    if (j == 1 && cores <= 3) budgets.push_back(cores);
    if (cores - j >= 1) budgets.push_back(cores - j);
    for (int64_t m : budgets) {
      out.push_back({j, 1, m, 1});
      out.push_back({j, 1, m, 4});
      if (m >= 4 && m % 2 == 0) out.push_back({j, 2, m / 2, 1});
      if (m >= 2 && j == 1) out.push_back({j, m, 1, 1});
    }
  }
  return out;
}

void ModelSection(const Setup& setup) {
  const measure::CardPictureSize size =
      setup.sizes.empty() ? measure::CardPictureSize{1920, 1080} : setup.sizes[0];
  const std::vector<std::string> distinct = Pictures(setup, size);
  const model::ModelDescription desc =
      Must(model::ReadModelDescription(os::PathText(setup.models / (setup.model + ".json"))),
           setup.model);
  // A detector is the slower side by far: the pipeline must come closer.
  const double goal = desc.io && desc.io->output.IsDetector() ? 0.95 : 0.90;
  std::vector<std::vector<uint8_t>> ready;
  for (const std::string& f : distinct) ready.push_back(ReadyFrame(f, desc));

  std::vector<std::pair<std::string, Settings>> runs;
  runs.push_back({"defaults", Settled(setup.cores)});
  if (setup.configs.empty()) {
    for (const Settings& s : Candidates(setup.cores)) {
      if (s.Text() != runs[0].second.Text()) runs.push_back({"", s});
    }
  } else {
    for (const auto& c : setup.configs) runs.push_back({"", {c[0], c[1], c[2], c[3]}});
  }

  std::printf("\n== model-bound: %s.onnx on %s pictures, %d cores ==\n", setup.model.c_str(),
              size.Name().c_str(), setup.cores);
  std::printf("%-9s %-11s %6s  %11s %10s  %-20s goal >= %.2f\n", "", "-j/-t/-s/-b", "images",
              "alone img/s", "velt img/s", "ratio (range)", goal);
  double best = 0;
  std::string best_text;
  for (const auto& [name, s] : runs) {
    std::unique_ptr<engine::Model> model = LoadModel(setup, setup.model, s.t, s.s);
    // A warm-up of both sides; the model's also sizes the runs to about
    // --seconds each (from its fastest of three short runs, so that a busy
    // spell does not make them short), so the pipeline's fill and drain (a
    // frame decoded before the model starts, the last batch run without a
    // reader busy) weigh little.
    Alone(*model, ready, s, 2 * s.s * s.b);
    double guess = 0;
    for (int k = 0; k < 3; ++k) guess = std::max(guess, Alone(*model, ready, s, 8 * s.s * s.b).rate);
    const int64_t n =
        std::max<int64_t>(static_cast<int64_t>(setup.seconds * guess), 8 * s.s * s.b);
    const std::vector<std::string> files = measure::Cycle(distinct, static_cast<size_t>(n));
    RunPipeline(s, *model, measure::Cycle(distinct, static_cast<size_t>(2 * (s.j + s.s * s.b))));
    const auto r = measure::Alternate(setup.reps, {[&] { return Alone(*model, ready, s, n); },
                                                   [&] { return RunPipeline(s, *model, files); }});
    model->Close();
    const measure::Sample a = Median(r[0]), v = Median(r[1]);
    const measure::Ratio ratio = RateRatio(r[1], r[0]);
    // With every core given to the model, the readers have to take theirs
    // from it, and the goal does not apply.
    const bool cores_left = s.s * s.t < setup.cores;
    std::printf("%-9s %-11s %6lld  %11.1f %10.1f  %-20s %s\n", name.c_str(), s.Text().c_str(),
                static_cast<long long>(n), a.rate, v.rate, RatioText(ratio).c_str(),
                cores_left ? Verdict(ratio.median, goal) : "n/a, no core left");
    std::printf("%-9s %s\n", "", RoundsText(ratio).c_str());
    std::fflush(stdout);
    if (v.rate > best) {
      best = v.rate;
      best_text = s.Text();
    }
  }
  std::printf("fastest pipeline: -j/-t/-s/-b %s at %.1f img/s\n", best_text.c_str(), best);
}

// --- pool --------------------------------------------------------------------

void PoolSection(const Setup& setup) {
  const int readers = std::max(setup.cores - 1, 1);
  const Settings s = Settled(setup.cores, readers);
  const classify::Pipeline p{{s.j, s.b, s.s}};
  std::printf("\n== buffer pool: simple.onnx, -j/-t/-s/-b %s ==\n", s.Text().c_str());
  std::printf("%-10s %6s  %12s %7s %7s  %13s %7s %7s  %-20s %s\n", "picture", "images",
              "pooled img/s", "cpu ms", "buffers", "new-buf img/s", "cpu ms", "buffers",
              "pooled/new (range)", "ClassifyAll img/s");
  std::unique_ptr<engine::Model> model = LoadModel(setup, "simple", s.t, s.s);
  int64_t made[2] = {0, 0};  // frame buffers allocated by one run: new-buf, pooled
  auto variant = [&](const std::vector<std::string>& files, bool pooled) {
    Result<> r;
    const int64_t before = FrameAllocations();
    const measure::Sample sample =
        measure::Measure(files.size(), [&] { r = ClassifyVariant(p, *model, files, pooled); });
    made[pooled] = FrameAllocations() - before;
    Must(r, pooled ? "pooled pipeline" : "pipeline without pool");
    return sample;
  };
  for (measure::CardPictureSize size : SizesOf(setup)) {
    const std::vector<std::string> files =
        measure::Cycle(Pictures(setup, size), ImagesFor(size, readers, 1.5));
    variant(measure::Cycle(files, 2 * readers), false);
    const auto r = measure::Alternate(
        setup.reps, {[&] { return variant(files, true); }, [&] { return variant(files, false); },
                     [&] { return RunPipeline(s, *model, files); }});
    const measure::Sample pooled = Median(r[0]), fresh = Median(r[1]);
    std::printf("%-10s %6zu  %12.1f %7.2f %7lld  %13.1f %7.2f %7lld  %-20s %.1f\n",
                size.Name().c_str(), files.size(), pooled.rate, pooled.cpu_ms,
                static_cast<long long>(made[1]), fresh.rate, fresh.cpu_ms,
                static_cast<long long>(made[0]), RatioText(measure::RateRatio(r[0], r[1])).c_str(),
                measure::Median(r[2]).rate);
    std::fflush(stdout);
  }
  model->Close();
}

// --- memory ------------------------------------------------------------------

// Runs the velt executable read-only on card under GNU time; returns the
// maximum resident set size in MB and the elapsed seconds.
std::pair<double, double> PeakOfVelt(const Setup& setup, const fs::path& card, int64_t readers) {
  const fs::path out = setup.cache / "memory_time.txt";
  const fs::path csv = setup.cache / "memory_results.csv";
  const fs::path err = setup.cache / "memory_stderr.txt";
  const std::string cmd = "/usr/bin/time -f '%M %e' -o '" + os::PathText(out) + "' '" +
                          os::PathText(setup.exe_folder / "velt") + "' -readonly=true -o '" +
                          os::PathText(csv) + "' -j " + std::to_string(readers) + " '" +
                          os::PathText(card) + "' > /dev/null 2> '" + os::PathText(err) + "'";
  if (std::system(cmd.c_str()) != 0) die("velt failed; see " + os::PathText(err));
  std::ifstream in(out);
  double kb = 0, elapsed = 0;
  if (!(in >> kb >> elapsed)) die("no reading in " + os::PathText(out));
  return {kb / 1024.0, elapsed};
}

void MemorySection(const Setup& setup) {
  const measure::CardPictureSize size{4000, 3000};
  const std::vector<std::string> distinct = Pictures(setup, size);
  // The decoded picture: full-size luma and two chroma planes of a quarter.
  const double picture_mb = 1.5 * size.width * size.height / (1024.0 * 1024.0);
  std::printf("\n== peak resident memory of velt on %s pictures (decoded %.1f MB) ==\n",
              size.Name().c_str(), picture_mb);
  std::printf("%-4s %6s  %8s %7s  %8s  %9s  %s\n", "-j", "images", "peak MB", "img/s", "bound MB",
              "peak/bound", "growth 100 -> 2000");
  const int64_t reader_choices[] = {classify::DefaultReaders(setup.cores),
                                    std::max(setup.cores - 1, 1)};
  for (size_t k = 0; k < std::size(reader_choices); ++k) {
    const int64_t j = reader_choices[k];
    if (k > 0 && j == reader_choices[0]) continue;
    const double bound = 150.0 + static_cast<double>(j) * 2.5 * picture_mb;
    double first = 0;
    for (int count : {100, 2000}) {
      const fs::path card = Must(measure::LinkedCard(distinct, count), "card");
      const auto [peak, elapsed] = PeakOfVelt(setup, card, j);
      std::string growth;
      if (count == 100) {
        first = peak;
      } else {
        char g[32];
        std::snprintf(g, sizeof g, "%+.1f MB", peak - first);
        growth = g;
      }
      std::printf("%-4lld %6d  %8.1f %7.1f  %8.1f  %9.3f  %s %s\n", static_cast<long long>(j),
                  count, peak, count / elapsed, bound, peak / bound, Verdict(bound / peak, 1.0),
                  growth.c_str());
      std::fflush(stdout);
    }
  }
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
  setup.exe_folder = Must(velt::os::ExecutablePath(), "executable path").parent_path();
  setup.lib = velt::os::PathText(setup.exe_folder / velt::os::RuntimeLibraryName());

  std::vector<std::string> sections;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    std::array<int64_t, 4> c;
    if (arg.rfind("--reps=", 0) == 0) {
      setup.reps = std::max(1, std::atoi(arg.c_str() + 7));
    } else if (velt::measure::CardPictureSize z;
               arg.rfind("--size=", 0) == 0 &&
               std::sscanf(arg.c_str() + 7, "%dx%d", &z.width, &z.height) == 2) {
      setup.sizes.push_back(z);
    } else if (arg.rfind("--model=", 0) == 0) {
      setup.model = arg.substr(8);
    } else if (arg.rfind("--seconds=", 0) == 0 && std::atof(arg.c_str() + 10) > 0) {
      setup.seconds = std::atof(arg.c_str() + 10);
    } else if (arg.rfind("--config=", 0) == 0 && ParseConfig(arg.substr(9), c)) {
      setup.configs.push_back(c);
    } else if (arg == "decode" || arg == "stages" || arg == "model" || arg == "pool" ||
               arg == "memory") {
      sections.push_back(arg);
    } else {
      die("usage: pipe_bench [decode] [stages] [model] [pool] [memory] [--reps=N] [--size=WxH]... "
          "[--model=NAME] [--seconds=S] [--config=J,T,S,B]...");
    }
  }
  if (sections.empty()) sections = {"decode", "stages", "model", "pool", "memory"};

  // The runtime library stays mapped for the whole run, while models are
  // loaded and closed one after another.
  velt::os::Library pinned = Must(velt::os::Library::Open(setup.lib), "open " + setup.lib);

  std::printf("pipe_bench: %d cores, medians of %d runs, files read from disk (page cache warm)\n",
              setup.cores, setup.reps);
  std::fflush(stdout);
  for (const std::string& s : sections) {
    if (s == "decode") DecodeSection(setup);
    if (s == "stages") StagesSection(setup);
    if (s == "model") ModelSection(setup);
    if (s == "pool") PoolSection(setup);
    if (s == "memory") MemorySection(setup);
  }
  return 0;
}
