// Tests of the classification pipeline against the real ONNX Runtime library
// beside the test binary and the committed test models, on JPEG files made
// here.
#include "classify/pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/os.h"
#include "prep/prep.h"
#include "prep/exif_segment.h"
#include "prep/encode.h"
#include "testing/runtime_library.h"
#include "testing/temp_dir.h"
#include "testing/file_text.h"

namespace velt::classify {
namespace {

namespace fs = std::filesystem;
using model::kFrameBytes;
using model::kPlaneBytes;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(ProgressTest, Line) {
  struct {
    int64_t n, total, elapsed_ns;
    const char* want;
  } cases[] = {
      {20, 45, 10'000'000'000, "\r20/45  2.0 img/s  13s left   "},  // 12.5 s left rounds up
      {45, 45, 22'500'000'000, "\r45/45  2.0 img/s  0s left   "},
      {1, 1, 250'000'000, "\r1/1  4.0 img/s  0s left   "},
      {20, 2000, 2'000'000'000, "\r20/2000  10.0 img/s  3m18s left   "},
      {20, 200020, 1'000'000'000, "\r20/200020  20.0 img/s  2h46m40s left   "},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgressLine(c.n, c.total, c.elapsed_ns), c.want);
}

TEST(BufferPoolTest, ReusesGivenBuffers) {
  BufferPool pool;
  std::vector<uint8_t> a = pool.Take();
  ASSERT_EQ(a.size(), model::kFrameBytes);
  a[0] = 7;
  const uint8_t* where = a.data();
  pool.Give(std::move(a));
  std::vector<uint8_t> b = pool.Take();
  EXPECT_EQ(b.data(), where);
  std::vector<uint8_t> c = pool.Take();
  ASSERT_EQ(c.size(), model::kFrameBytes);
  EXPECT_EQ(c[0], 0);
}

// A folder of test pictures and a model from the committed test models.
class PipeTest : public TempDirTest {
 protected:
  static void SetUpTestSuite() { PinRuntimeLibrary(); }

  void TearDown() override {
    if (model_) model_->Close();
    TempDirTest::TearDown();
  }

  engine::Model& Load(const std::string& name, int64_t sessions = 1) {
    engine::Config c;
    c.model_path = std::string(VELT_TEST_MODELS) + "/" + name + ".onnx";
    c.library_path = RuntimeLibraryBeside();
    c.sessions = sessions;
    c.threads = 1;
    Result<std::unique_ptr<engine::Model>> m = engine::Load(c);
    EXPECT_TRUE(m) << m.error().message;
    if (!m) std::abort();
    model_ = std::move(*m);
    return *model_;
  }

  // Bytes of a gray 1000 x 600 picture of one value: its crop box is larger
  // than a frame, so both planes of its frame hold exactly that value.
  static std::vector<uint8_t> GrayJpeg(uint8_t value, const std::string& ExifTime = "") {
    prep::EncodeOptions o;
    o.color = prep::Color::kGray;
    o.quality = 100;
    if (!ExifTime.empty()) o.segments.push_back({0xE1, prep::ExifSegment(ExifTime)});
    std::vector<uint8_t> px(1000 * 600, value);
    Result<std::vector<uint8_t>> jpeg = prep::Encode(o, 1000, 600, px);
    EXPECT_TRUE(jpeg) << jpeg.error().message;
    return jpeg ? *jpeg : std::vector<uint8_t>{};
  }

  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::path p = dir_ / name;
    Result<os::File> f = os::CreateFile(p, {.mode = 0644});
    EXPECT_TRUE(f) << f.error().message;
    EXPECT_TRUE(
        f->Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    EXPECT_TRUE(f->Close());
    return os::PathText(p);
  }

  // Pictures of the given values, written as dir/000.jpg, 001.jpg, ...
  std::vector<std::string> Pictures(const std::vector<uint8_t>& values) {
    std::vector<std::string> files;
    for (size_t i = 0; i < values.size(); ++i) {
      std::string name = std::to_string(1000 + i).substr(1) + ".jpg";
      files.push_back(Write(name, GrayJpeg(values[i])));
    }
    return files;
  }

  // What the "simple" model gives for a gray picture of value v: r = g = v / 255,
  // the scores [1 - r, r, r, r * r].
  static std::vector<float> SimpleRow(uint8_t v) {
    float r = static_cast<float>(v) / 255.0f;
    return {1.0f - r, r, r, r * r};
  }

  // Runs ClassifyAll and returns the rows, with the progress text in progress.
  Result<std::vector<results::ImageResult>> Classify(const Pipeline& p, engine::Model& m,
                                                     const std::vector<std::string>& files,
                                                     std::string* progress) {
    Capture out;
    Result<std::vector<results::ImageResult>> rows =
        p.ClassifyAll(m, files, base::Stopwatch{}, out.get());
    *progress = out.Text();
    return rows;
  }

  // The "n/N" parts of the progress lines in text, in order.
  static std::vector<std::string> Counts(const std::string& text) {
    std::vector<std::string> counts;
    for (size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1)) {
      counts.push_back(text.substr(at + 1, text.find(' ', at) - at - 1));
    }
    return counts;
  }

  std::unique_ptr<engine::Model> model_;
};

TEST_F(PipeTest, OneImage) {
  engine::Model& m = Load("simple");
  std::vector<std::string> files = Pictures({64});
  std::string progress;
  Result<std::vector<results::ImageResult>> rows =
      Classify(Pipeline{{1, 1, 1}}, m, files, &progress);
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), 1u);
  const results::ImageResult& r = (*rows)[0];
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.width, 1000);
  EXPECT_EQ(r.height, 600);
  EXPECT_FALSE(r.has_time);
  ASSERT_TRUE(r.probs);
  EXPECT_EQ(*r.probs, SimpleRow(64));
  EXPECT_EQ(r.label, "empty");  // 1 - p_empty = 0.25 < 0.5
  EXPECT_EQ(Counts(progress), std::vector<std::string>{"1/1"});
  EXPECT_EQ(progress.back(), '\n');
  EXPECT_NE(progress.find(" 0s left   \n"), std::string::npos) << progress;
}

TEST_F(PipeTest, RowsInImageOrderWithProgressEveryTwenty) {
  engine::Model& m = Load("simple", 2);
  std::vector<uint8_t> values;
  for (int i = 0; i < 45; ++i) values.push_back(i % 2 ? 192 : 64);
  std::vector<std::string> files = Pictures(values);
  std::string progress;
  Result<std::vector<results::ImageResult>> rows =
      Classify(Pipeline{{4, 3, 2}}, m, files, &progress);
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), 45u);
  for (size_t i = 0; i < values.size(); ++i) {
    ASSERT_TRUE((*rows)[i].probs) << i;
    EXPECT_EQ(*(*rows)[i].probs, SimpleRow(values[i])) << i;
    EXPECT_EQ((*rows)[i].label, values[i] == 192 ? "deer" : "empty") << i;
  }
  EXPECT_EQ(Counts(progress), (std::vector<std::string>{"20/45", "40/45", "45/45"}));
  EXPECT_NE(progress.find("45/45  "), std::string::npos);
  EXPECT_EQ(progress.substr(progress.size() - 12), " 0s left   \n");
}

TEST_F(PipeTest, UnreadableAndBrokenImagesKeepTheirMessageAndTime) {
  engine::Model& m = Load("simple");
  std::vector<uint8_t> cut = GrayJpeg(64, "2023:07:14 05:06:07");
  cut.resize(cut.size() / 2);
  std::vector<std::string> files = {Write("a.jpg", GrayJpeg(64)),
                                    os::PathText(dir_ / "missing.jpg"), Write("cut.jpg", cut)};
  std::string progress;
  Result<std::vector<results::ImageResult>> rows =
      Classify(Pipeline{{2, 2, 1}}, m, files, &progress);
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_TRUE((*rows)[0].probs);

  const results::ImageResult& missing = (*rows)[1];
  EXPECT_EQ(missing.error, "open " + files[1] + ": No such file or directory");
  EXPECT_FALSE(missing.has_time);
  EXPECT_FALSE(missing.probs);
  EXPECT_EQ(missing.label, "");
  EXPECT_EQ(missing.width, 0);
  EXPECT_EQ(missing.height, 0);

  const results::ImageResult& broken = (*rows)[2];
  EXPECT_NE(broken.error, "");
  EXPECT_TRUE(broken.has_time);
  EXPECT_EQ(broken.time, std::chrono::sys_days{std::chrono::July / 14 / 2023} +
                             std::chrono::hours(5) + std::chrono::minutes(6) +
                             std::chrono::seconds(7));
  EXPECT_FALSE(broken.probs);
  EXPECT_EQ(broken.label, "");
  EXPECT_EQ(broken.width, 0);
  EXPECT_EQ(Counts(progress), std::vector<std::string>{"3/3"});
}

TEST_F(PipeTest, SettingsBelowOneMeanOne) {
  engine::Model& m = Load("simple");
  std::vector<std::string> files = Pictures({64, 192, 64});
  for (Pipeline p : {Pipeline{{0, 0, 0}}, Pipeline{{-3, -1, -2}}}) {
    std::string progress;
    Result<std::vector<results::ImageResult>> rows = Classify(p, m, files, &progress);
    ASSERT_TRUE(rows) << rows.error().message;
    ASSERT_EQ(rows->size(), 3u);
    for (const results::ImageResult& r : *rows) EXPECT_TRUE(r.probs);
  }
}

TEST_F(PipeTest, AModelErrorFailsTheRunAfterEveryRowIsStored) {
  engine::Model& m = Load("fail_bright");
  std::vector<std::string> files = Pictures({64, 240, 64});
  std::string progress;
  Result<std::vector<results::ImageResult>> rows =
      Classify(Pipeline{{1, 1, 1}}, m, files, &progress);
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().message.rfind("Error running network: ", 0), 0u) << rows.error().message;
  EXPECT_EQ(Counts(progress), std::vector<std::string>{"3/3"});
}

TEST_F(PipeTest, AStopLeavesTheImagesNeverHandedOutInterrupted) {
  engine::Model& m = Load("simple", 2);
  std::vector<uint8_t> values;
  for (int i = 0; i < 30; ++i) values.push_back(i % 2 ? 192 : 64);
  std::vector<std::string> files = Pictures(values);
  files[3] = os::PathText(dir_ / "missing.jpg");
  // The feeder asks before each image: the 24th question stops it, so
  // images 0 to 22 are handed out, however far the readers are.
  Pipeline p{{3, 2, 2}};
  int asked = 0;  // only the feeder asks
  p.stop = [&] { return ++asked > 23; };
  std::string progress;
  Result<std::vector<results::ImageResult>> rows = Classify(p, m, files, &progress);
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), 30u);
  EXPECT_EQ(asked, 24);
  for (size_t i = 0; i < 23; ++i) {
    const results::ImageResult& r = (*rows)[i];
    if (i == 3) {
      EXPECT_EQ(r.error, "open " + files[3] + ": No such file or directory");
      continue;
    }
    EXPECT_EQ(r.error, "") << i;
    ASSERT_TRUE(r.probs) << i;
    EXPECT_EQ(*r.probs, SimpleRow(values[i])) << i;
  }
  for (size_t i = 23; i < 30; ++i) {
    const results::ImageResult& r = (*rows)[i];
    EXPECT_EQ(r.error, "interrupted") << i;
    EXPECT_FALSE(r.probs) << i;
    EXPECT_EQ(r.label, "") << i;
    EXPECT_FALSE(r.has_time) << i;
    EXPECT_EQ(r.width, 0) << i;
  }
  // No progress line for the images that never came; the line still ends.
  EXPECT_EQ(Counts(progress), std::vector<std::string>{"20/30"});
  EXPECT_EQ(progress.back(), '\n');
}

// Pictures for the chain (testdata/models/chain.json): grey, with a red
// square (an animal box the crop classifier reads as deer), a green one
// too (a vehicle box with a weaker animal box the classifier reads as
// frog), or a blue one (a person).
class ChainTest : public PipeTest {
 protected:
  std::string Squares(const std::string& name, const std::vector<std::array<uint8_t, 3>>& colours) {
    const int w = 640, h = 480, side = 120;
    std::vector<uint8_t> px(static_cast<size_t>(w * h * 3), 120);
    for (size_t k = 0; k < colours.size(); ++k) {
      const int x0 = 60 + static_cast<int>(k) * 300, y0 = 150;
      for (int y = y0; y < y0 + side; ++y) {
        for (int x = x0; x < x0 + side; ++x) {
          for (int c = 0; c < 3; ++c) px[(static_cast<size_t>(y) * w + x) * 3 + c] = colours[k][c];
        }
      }
    }
    prep::EncodeOptions o;
    o.quality = 95;
    Result<std::vector<uint8_t>> jpeg = prep::Encode(o, w, h, px);
    EXPECT_TRUE(jpeg) << jpeg.error().message;
    return Write(name, jpeg ? *jpeg : std::vector<uint8_t>{});
  }

  static constexpr std::array<uint8_t, 3> kRed = {230, 20, 30}, kGreen = {20, 230, 30},
                                          kBlue = {20, 30, 230};

  static std::vector<std::string> Species(const results::ImageResult& r) {
    std::vector<std::string> out;
    for (const model::Detection& d : r.boxes) out.push_back(d.species);
    return out;
  }
};

// Many pictures through readers, two sessions of each model and batches
// of two: every picture is stored once, with its species.
TEST_F(ChainTest, EveryPictureGetsItsSpeciesThroughTheStages) {
  engine::Model& m = Load("chain", 2);
  const std::vector<std::string> kinds = {
      Squares("red.jpg", {kRed}), Squares("two.jpg", {kRed, kGreen}), Squares("grey.jpg", {}),
      Squares("blue.jpg", {kBlue})};
  std::vector<std::string> files;
  for (int i = 0; i < 24; ++i) files.push_back(kinds[static_cast<size_t>(i) % kinds.size()]);
  std::string progress;
  Result<std::vector<results::ImageResult>> rows =
      Classify(Pipeline{{3, 2, 2}}, m, files, &progress);
  ASSERT_TRUE(rows) << rows.error().message;
  EXPECT_EQ(m.description.classes, (std::vector<std::string>{"empty", "deer", "frog", "boar",
                                                             "person", "vehicle"}));
  for (size_t i = 0; i < files.size(); ++i) {
    const results::ImageResult& r = (*rows)[i];
    ASSERT_TRUE(r.probs) << i;
    ASSERT_EQ(r.probs->size(), 6u);
    EXPECT_EQ(r.error, "");
    switch (i % 4) {
      case 0:
        EXPECT_EQ(r.label, "deer");
        EXPECT_EQ(Species(r), (std::vector<std::string>{"deer", ""}));  // and its person box
        EXPECT_GT((*r.probs)[1], 0.85f);  // the deer column: the classifier on the animal box
        break;
      case 1:
        EXPECT_EQ(r.label, "deer");  // the most confident animal box's species
        EXPECT_EQ(Species(r), (std::vector<std::string>{"deer", "", "", "frog"}));
        break;
      case 2:
        EXPECT_EQ(r.label, "empty");
        EXPECT_EQ((*r.probs)[1], 0.0f);
        break;
      case 3:
        EXPECT_EQ(r.label, "person");
        EXPECT_EQ(Species(r), (std::vector<std::string>{"", ""}));
        break;
    }
  }
}

// A picture that cannot be read again keeps the detector's boxes and
// label, without species, and says why.
TEST_F(ChainTest, APictureThatCannotBeReadAgainKeepsTheDetectorsResult) {
  engine::Model& m = Load("chain");
  const std::vector<std::string> files = {Squares("a.jpg", {kRed}), Squares("b.jpg", {kRed})};
  BufferPool pool(m.FrameBytes());
  std::vector<results::ImageResult> rows(files.size());
  std::mutex mu;
  Result<> ran = Pipeline{{1, 1, 1}}.RunTasks(
      m, 2, pool, [&](int64_t i) { return LoadFrame(files[i], i, pool, &m.description.io->input); },
      [&](Frame f) {
        std::lock_guard lock(mu);
        rows[f.index] = std::move(f.result);
      },
      [&](int64_t i) -> Result<std::string> {
        if (i == 1) return Fail("gone");
        return os::ReadFile(os::PathFromText(files[i]), prep::kMaxFileBytes);
      });
  ASSERT_TRUE(ran) << ran.error().message;
  EXPECT_EQ(rows[0].label, "deer");
  EXPECT_EQ(rows[0].error, "");
  EXPECT_EQ(rows[1].label, "animal");
  EXPECT_EQ(rows[1].error, "");
  EXPECT_EQ(rows[1].note, "crops: gone");
  ASSERT_TRUE(rows[1].probs);
  EXPECT_EQ(rows[1].probs->size(), 6u);
  EXPECT_EQ(Species(rows[1]), (std::vector<std::string>{"", ""}));
}

// Clips of tests/video/make_clips.py (VELT_TEST_CLIPS).
std::string TestClip(const std::string& name) {
  return os::PathText(fs::path(VELT_TEST_CLIPS) / name);
}

// Every sampled frame's p_animal and probabilities come back in frame
// order, whatever order the sessions finish them in: the frame numbers are
// exact (the index pattern's, constant and variable frame rate), the times
// those of the frames, the clip's row the largest over its frames and its
// best frame the one of the largest p_animal.
TEST_F(PipeTest, EverySampledFrameOfAClipInFrameOrder) {
  engine::Model& m = Load("simple", 2);
  const std::vector<std::string> files = {TestClip("index.mp4"), TestClip("vfr.mp4"),
                                          TestClip("index_mpeg4.avi")};
  std::vector<int64_t> index_frames;
  for (int64_t n = 0; n <= 285; n += 15) index_frames.push_back(n);
  index_frames.push_back(299);
  const std::vector<std::vector<int64_t>> want_frames = {
      index_frames, {0, 10, 20, 25, 30, 35, 39}, {0, 10, 20, 30, 39}};
  const std::vector<std::vector<double>> want_times = {
      {}, {0, 1, 2, 3, 4, 5, 5.8}, {0, 1, 2, 3, 3.9}};
  std::vector<std::vector<results::ImageResult>> runs;
  for (Pipeline p : {Pipeline{{1, 1, 1}}, Pipeline{{3, 4, 2}}}) {
    std::string progress;
    Result<std::vector<results::ImageResult>> rows = Classify(p, m, files, &progress);
    ASSERT_TRUE(rows) << rows.error().message;
    runs.push_back(std::move(*rows));
  }
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    const results::ImageResult& r = runs[0][i];
    ASSERT_EQ(r.error, "");
    ASSERT_TRUE(r.clip && r.probs);
    const results::ClipResult& c = *r.clip;
    EXPECT_EQ(c.frames, want_frames[i]);
    ASSERT_EQ(c.frame_p_animal.size(), c.frames.size());
    ASSERT_EQ(r.clip_frames.size(), c.frames.size());
    float largest = -1;
    int64_t best = -1;
    for (size_t k = 0; k < c.frames.size(); ++k) {
      const results::ClipFrameResult& f = r.clip_frames[k];
      EXPECT_EQ(f.number, c.frames[k]);
      const double want_time = want_times[i].empty() ? c.frames[k] / 15.0 : want_times[i][k];
      EXPECT_NEAR(f.time, want_time, 1e-3) << k;
      ASSERT_EQ(f.probs.size(), r.probs->size());
      EXPECT_EQ(c.frame_p_animal[k], 1.0f - f.probs[0]) << k;
      for (size_t j = 1; j < f.probs.size(); ++j) EXPECT_LE(f.probs[j], (*r.probs)[j]) << k;
      if (c.frame_p_animal[k] > largest) {
        largest = c.frame_p_animal[k];
        best = f.number;
      }
    }
    EXPECT_EQ(1.0f - (*r.probs)[0], largest);
    EXPECT_EQ(c.best_frame, best);
    // The frames differ (the index pattern), so a mix-up would show.
    EXPECT_NE(*std::min_element(c.frame_p_animal.begin(), c.frame_p_animal.end()), largest);
    EXPECT_FALSE(c.capped);
    EXPECT_EQ(r.note, "");
    // Several readers, sessions and batches give the same.
    const results::ImageResult& again = runs[1][i];
    ASSERT_TRUE(again.clip);
    EXPECT_EQ(again.clip->frame_p_animal, c.frame_p_animal);
    EXPECT_EQ(again.clip->best_frame, c.best_frame);
    ASSERT_EQ(again.clip_frames.size(), r.clip_frames.size());
    for (size_t k = 0; k < r.clip_frames.size(); ++k) {
      EXPECT_EQ(again.clip_frames[k].number, r.clip_frames[k].number);
      EXPECT_EQ(again.clip_frames[k].probs, r.clip_frames[k].probs);
    }
  }
}

// A clip sampled under the cap on frames per clip says so in its note.
TEST_F(PipeTest, ACappedClipHasItsNote) {
  engine::Model& m = Load("simple");
  Pipeline p{{1, 8, 1}};
  p.settings.video_fps = 1000;  // 4001 times for 4 s: more than the cap
  std::string progress;
  Result<std::vector<results::ImageResult>> rows =
      Classify(p, m, {TestClip("index.mkv")}, &progress);
  ASSERT_TRUE(rows) << rows.error().message;
  const results::ImageResult& r = (*rows)[0];
  ASSERT_TRUE(r.clip && r.probs);
  EXPECT_TRUE(r.clip->capped);
  EXPECT_EQ(r.note, kCappedNote);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.clip_frames.size(), 40u);  // every frame of the 40
}

// A detector's clip: the boxes are those of its best frame and carry its
// number, placed in that frame; the frames without the red square give
// p_animal 0.
TEST_F(PipeTest, ADetectorClipsBoxesAreItsBestFrames) {
  for (const char* name : {"detector_v5", "detector_v8"}) {
    SCOPED_TRACE(name);
    if (model_) model_->Close();
    engine::Model& m = Load(name);
    std::string progress;
    Result<std::vector<results::ImageResult>> rows =
        Classify(Pipeline{{2, 2, 1}}, m, {TestClip("red_square.mp4")}, &progress);
    ASSERT_TRUE(rows) << rows.error().message;
    const results::ImageResult& r = (*rows)[0];
    ASSERT_TRUE(r.clip && r.probs) << r.error;
    EXPECT_EQ(r.clip->frames, (std::vector<int64_t>{0, 10, 20, 30, 39}));
    EXPECT_EQ(r.clip->best_frame, 20);  // the square is in frames 15 to 24
    ASSERT_EQ(r.clip->frame_p_animal.size(), 5u);
    for (size_t k : {0u, 1u, 3u, 4u}) EXPECT_EQ(r.clip->frame_p_animal[k], 0.0f) << k;
    EXPECT_GT(r.clip->frame_p_animal[2], 0.5f);
    EXPECT_EQ(r.label, "animal");
    ASSERT_FALSE(r.boxes.empty());
    for (const model::Detection& box : r.boxes) EXPECT_EQ(box.frame, 20);
    // Frame 20's square: 64 x 64 at (160, 100) of 320 x 240.
    const model::Detection& top = r.boxes.front();
    EXPECT_EQ(m.description.io->output.categories[top.category], "animal");
    EXPECT_NEAR(top.x, 160.0 / 320, 0.02);
    EXPECT_NEAR(top.y, 100.0 / 240, 0.02);
    EXPECT_NEAR(top.w, 64.0 / 320, 0.02);
    EXPECT_NEAR(top.h, 64.0 / 240, 0.02);
  }
}

TEST(RunTasksTest, AStopFromAnotherTaskEndsTheHandingOutAfterThoseInFlight) {
  // A stop that arrives while images are being read, as an interrupt does:
  // the images handed out are the first ones, each read and stored once.
  constexpr int64_t kTotal = 200, kReaders = 4;
  for (int64_t stop_at : {0, 7, 150}) {
    std::atomic<bool> stopped{false};
    Pipeline p{{kReaders, 1, 1}};
    p.stop = [&] { return stopped.load(); };
    std::mutex mu;
    std::vector<int> stored(kTotal, 0);  // Guarded by mu.
    engine::Model no_model;              // never run: every frame comes without planes
    BufferPool pool;
    auto read = [&](int64_t i) {
      // Readers that got a later image wait for the stop, so that the
      // count below does not depend on how the tasks were scheduled.
      if (i == stop_at) stopped = true;
      while (i > stop_at && !stopped) std::this_thread::yield();
      Frame f;
      f.index = i;
      return f;
    };
    Result<> ran = p.RunTasks(no_model, kTotal, pool, read, [&](Frame f) {
      std::lock_guard lock(mu);
      stored[f.index]++;
    });
    ASSERT_TRUE(ran) << ran.error().message;
    int64_t handed_out = 0;
    while (handed_out < kTotal && stored[handed_out] == 1) ++handed_out;
    for (int64_t i = handed_out; i < kTotal; ++i) EXPECT_EQ(stored[i], 0) << stop_at << " " << i;
    // The one read when the stop came, one more held by each other reader,
    // and the one the feeder had asked for before the stop.
    EXPECT_GT(handed_out, stop_at) << stop_at;
    EXPECT_LE(handed_out, stop_at + 1 + kReaders) << stop_at;
  }
}

// Feeds frames to one session task by hand and records what it stores.
class ConsumeTest : public PipeTest {
 protected:
  Frame MakeFrame(int64_t i, uint8_t value) {
    Frame f;
    f.index = i;
    f.planes.assign(model::kFrameBytes, value);
    return f;
  }

  void Store(Frame f) {
    std::lock_guard lock(mu_);
    stored_.push_back(std::move(f));
    cv_.notify_all();
  }

  bool WaitForStored(size_t n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(30), [&] { return stored_.size() >= n; });
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Frame> stored_;  // Guarded by mu_.
};

TEST_F(ConsumeTest, FlushesAtOnceWhenNoFrameWaits) {
  engine::Model& m = Load("simple");
  base::Channel<Frame> frames(16);
  BufferPool pool;
  Result<> result;
  std::thread session([&] {
    result = Pipeline{{1, 8, 1}}.Consume(m, frames, pool, [&](Frame f) { Store(std::move(f)); });
  });
  // With frames arriving one by one, each is run alone rather than waiting
  // for a batch of 8 to fill.
  for (int64_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(frames.Send(MakeFrame(i, 64)));
    ASSERT_TRUE(WaitForStored(static_cast<size_t>(i + 1))) << "Frame " << i << " was held back";
  }
  frames.Close();
  session.join();
  ASSERT_TRUE(result) << result.error().message;
  for (const Frame& f : stored_) {
    ASSERT_TRUE(f.result.probs);
    EXPECT_EQ(*f.result.probs, SimpleRow(64));
    EXPECT_TRUE(f.planes.empty());  // the buffer went back to the pool
  }
}

TEST_F(ConsumeTest, FullBatchesThenTheLastPartialOne) {
  engine::Model& m = Load("simple");
  base::Channel<Frame> frames(16);
  BufferPool pool;
  for (int64_t i = 0; i < 10; ++i) ASSERT_TRUE(frames.Send(MakeFrame(i, i % 2 ? 192 : 64)));
  Frame failed;
  failed.index = 10;
  failed.result.error = "broken";
  ASSERT_TRUE(frames.Send(std::move(failed)));
  frames.Close();
  Result<> result =
      Pipeline{{1, 8, 1}}.Consume(m, frames, pool, [&](Frame f) { Store(std::move(f)); });
  ASSERT_TRUE(result) << result.error().message;
  ASSERT_EQ(stored_.size(), 11u);
  // The frame without a buffer does not wait for the batch in front of it
  // to run: it is stored as soon as it arrives, before the last two frames.
  EXPECT_EQ(stored_[8].index, 10);
  EXPECT_FALSE(stored_[8].result.probs);
  EXPECT_EQ(stored_[8].result.label, "");
  for (const Frame& f : stored_) {
    if (f.index == 10) continue;
    ASSERT_TRUE(f.result.probs) << f.index;
    EXPECT_EQ(*f.result.probs, SimpleRow(f.index % 2 ? 192 : 64)) << f.index;
  }
}

TEST_F(ConsumeTest, AfterAModelErrorFramesAreStoredWithoutPredictions) {
  engine::Model& m = Load("fail_bright");
  base::Channel<Frame> frames(16);
  BufferPool pool;
  int64_t i = 0;
  for (uint8_t v : {64, 64, 240, 64, 64}) ASSERT_TRUE(frames.Send(MakeFrame(i++, v)));
  frames.Close();
  Result<> result =
      Pipeline{{1, 2, 1}}.Consume(m, frames, pool, [&](Frame f) { Store(std::move(f)); });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message.rfind("Error running network: ", 0), 0u)
      << result.error().message;
  ASSERT_EQ(stored_.size(), 5u);
  // The first batch (frames 0 and 1) ran; the second (2 and 3) failed, and
  // nothing after it was run.
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(stored_[k].index, static_cast<int64_t>(k));
    EXPECT_EQ(stored_[k].result.probs.has_value(), k < 2) << k;
    EXPECT_EQ(stored_[k].result.label.empty(), k >= 2) << k;
  }
}

TEST(FirstErrorTest, TheLowestFailingTaskDecides) {
  std::vector<Result<>> only_second = {Result<>{}, Fail("second")};
  ASSERT_FALSE(FirstError(only_second));
  EXPECT_EQ(FirstError(only_second).error().message, "second");
  std::vector<Result<>> both = {Fail("first"), Fail("second")};
  EXPECT_EQ(FirstError(both).error().message, "first");
  std::vector<Result<>> none = {Result<>{}, Result<>{}};
  EXPECT_TRUE(FirstError(none));
}

// A clip's probabilities: the smallest p_empty, every class's largest, and
// the best frame the one of the largest p_animal, whatever the order the
// frames come in; NaN changes nothing.
TEST(MergeClipFrameTest, MaximumOverFramesAndTheBestFrame) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<std::pair<int64_t, std::vector<float>>> frames;  // in arrival order
    std::vector<float> merged;
    int64_t best;
  };
  const Case cases[] = {
      {"one frame", {{7, {0.4f, 0.5f, 0.1f}}}, {0.4f, 0.5f, 0.1f}, 7},
      {"each class its largest",
       {{0, {0.9f, 0.05f, 0.05f}}, {10, {0.3f, 0.1f, 0.6f}}, {20, {0.5f, 0.4f, 0.1f}}},
       {0.3f, 0.4f, 0.6f},
       10},
      {"equals: the lower frame, arriving later",
       {{30, {0.2f, 0.8f}}, {10, {0.2f, 0.7f}}},
       {0.2f, 0.8f},
       10},
      {"NaN first", {{0, {nan, nan}}, {5, {0.6f, 0.4f}}}, {0.6f, 0.4f}, 5},
      {"NaN later", {{0, {0.6f, 0.4f}}, {5, {nan, nan}}}, {0.6f, 0.4f}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> merged;
    int64_t best = -1;
    for (const auto& [frame, probs] : c.frames) MergeClipFrame(probs, frame, merged, best);
    EXPECT_EQ(merged, c.merged);
    EXPECT_EQ(best, c.best);
  }
}

}  // namespace
}  // namespace velt::classify
