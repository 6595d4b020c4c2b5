// Tests of the clip reader on clips made by tests/video/make_clips.py
// (VELT_TEST_CLIPS): facts, exact frame numbers, colour, and bad clips.
#include "video/clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "video/sampling.h"

namespace velt::video {
namespace {

std::filesystem::path ClipPath(const std::string& name) {
  return std::filesystem::path(VELT_TEST_CLIPS) / name;
}

// The number that the index pattern of make_clips.py shows in frame f.
int64_t PatternOf(const ClipFrame& f) {
  int64_t n = 0;
  for (int i = 0; i < 10; ++i) {
    const size_t at = (static_cast<size_t>(32) * f.width + 32 * i + 16) * 3 + 1;  // green
    if (f.rgb[at] > 128) n |= int64_t{1} << i;
  }
  return n;
}

struct Sampled {
  std::vector<int64_t> numbers, patterns;
  std::vector<double> times;
  SampleReport report;
};

Sampled SampleClip(const std::string& name, double rate, int threads) {
  Sampled out;
  Result<Clip> clip = Clip::Open(ClipPath(name), ClipOptions{rate, threads});
  EXPECT_TRUE(clip) << name << ": " << clip.error().message;
  if (!clip) return out;
  Result<SampleReport> report = clip->Sample([&](const ClipFrame& f) -> Result<> {
    out.numbers.push_back(f.number);
    out.patterns.push_back(PatternOf(f));
    out.times.push_back(f.time);
    return {};
  });
  EXPECT_TRUE(report) << name << ": " << report.error().message;
  if (report) out.report = *report;
  return out;
}

TEST(PlanSamplesTest, TimesCapAndUnknownLength) {
  EXPECT_EQ(PlanSamples(3.0, 1).times, (std::vector<double>{0, 1, 2, 3}));
  EXPECT_EQ(PlanSamples(2.9, 1).times, (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(PlanSamples(1.0, 2).times, (std::vector<double>{0, 0.5, 1}));
  EXPECT_FALSE(PlanSamples(3.0, 1).capped);

  const SamplePlan unknown = PlanSamples(0, 1);
  EXPECT_EQ(unknown.times.size(), static_cast<size_t>(kMaxFramesPerClip - 1));
  EXPECT_FALSE(unknown.capped);

  const SamplePlan hours = PlanSamples(10 * 3600.0, 1);
  EXPECT_TRUE(hours.capped);
  ASSERT_EQ(hours.times.size(), static_cast<size_t>(kMaxFramesPerClip - 1));
  EXPECT_EQ(hours.times.front(), 0);
  EXPECT_LT(hours.times.back(), 10 * 3600.0);
  // Evenly spread.
  EXPECT_NEAR(hours.times[1] - hours.times[0],
              hours.times.back() - hours.times[hours.times.size() - 2], 1e-6);
  // One below the cap: not capped.
  EXPECT_FALSE(PlanSamples(static_cast<double>(kMaxFramesPerClip - 2), 1).capped);
  EXPECT_TRUE(PlanSamples(static_cast<double>(kMaxFramesPerClip - 1), 1).capped);
}

TEST(ClipTest, FactsOfAnMp4) {
  Result<Clip> clip = Clip::Open(ClipPath("index.mp4"), {});
  ASSERT_TRUE(clip) << clip.error().message;
  const ClipFacts& f = clip->Facts();
  EXPECT_EQ(f.width, 320);
  EXPECT_EQ(f.height, 240);
  EXPECT_EQ(f.codec, "h264");
  EXPECT_NEAR(f.frame_rate, 15, 1e-9);
  EXPECT_NEAR(f.duration, 20, 0.01);
  EXPECT_TRUE(f.indexed);
  ASSERT_TRUE(f.creation_time);
  EXPECT_EQ(*f.creation_time, std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} +
                                  std::chrono::hours{10} + std::chrono::minutes{20} +
                                  std::chrono::seconds{30});
  Result<Clip> mkv = Clip::Open(ClipPath("index.mkv"), {});
  ASSERT_TRUE(mkv) << mkv.error().message;
  EXPECT_EQ(mkv->Facts().codec, "hevc");
  EXPECT_FALSE(mkv->Facts().indexed);  // cues list key frames only
  EXPECT_FALSE(mkv->Facts().creation_time);
}

// Every sampled frame is the one its number says, at the times the plan
// asks for, in each codec and container, with one decoder thread or four.
TEST(ClipTest, ExactFrameNumbers) {
  auto range = [](int64_t from, int64_t step, int64_t to) {
    std::vector<int64_t> v;
    for (int64_t n = from; n <= to; n += step) v.push_back(n);
    return v;
  };
  auto with_last = [](std::vector<int64_t> v, int64_t last) {
    v.push_back(last);
    return v;
  };
  struct Case {
    std::string clip;
    double rate;
    std::vector<int64_t> numbers;
  };
  const Case cases[] = {
      {"index.mp4", 1, with_last(range(0, 15, 285), 299)},
      {"index.mp4", 3, with_last(range(0, 5, 295), 299)},
      {"index.mp4", 0.1, {0, 150, 299}},
      {"index.mkv", 1, {0, 10, 20, 30, 39}},
      {"index.mov", 1, {0, 10, 20, 30, 39}},
      {"index_mjpeg.avi", 1, {0, 10, 20, 30, 39}},
      {"index_mpeg4.avi", 1, {0, 10, 20, 30, 39}},
      {"index_mpeg4.avi", 0.5, {0, 20, 39}},
      // 0.1 s apart up to 2 s, then 0.2 s apart.
      {"vfr.mp4", 1, {0, 10, 20, 25, 30, 35, 39}},
  };
  for (const Case& c : cases) {
    for (int threads : {1, 4}) {
      SCOPED_TRACE(c.clip + " at " + std::to_string(c.rate) + "/s, threads " +
                   std::to_string(threads));
      const Sampled s = SampleClip(c.clip, c.rate, threads);
      EXPECT_EQ(s.numbers, c.numbers);
      EXPECT_EQ(s.patterns, s.numbers);
      EXPECT_EQ(s.report.frames, s.numbers);
    }
  }
}

// One frame by its number, in each codec and container: key frames,
// frames inside a group, the last one, past the end.
TEST(ClipTest, DecodeFrameGivesExactlyThatFrame) {
  struct Case {
    std::string clip;
    std::vector<int64_t> numbers;
    int64_t frames;
  };
  const Case cases[] = {
      {"index.mp4", {0, 1, 29, 30, 151, 298, 299}, 300},
      {"index.mkv", {0, 7, 39}, 40},
      {"index.mov", {13, 39}, 40},
      {"index_mjpeg.avi", {0, 21}, 40},
      {"index_mpeg4.avi", {5, 39}, 40},
      {"vfr.mp4", {0, 24, 39}, 40},
  };
  for (const Case& c : cases) {
    for (int threads : {1, 4}) {
      for (int64_t n : c.numbers) {
        SCOPED_TRACE(c.clip + " frame " + std::to_string(n) + ", threads " +
                     std::to_string(threads));
        Result<Clip> clip = Clip::Open(ClipPath(c.clip), ClipOptions{1, threads});
        ASSERT_TRUE(clip) << clip.error().message;
        std::vector<int64_t> numbers, patterns;
        Result<> got = clip->DecodeFrame(n, [&](const ClipFrame& f) -> Result<> {
          numbers.push_back(f.number);
          patterns.push_back(PatternOf(f));
          return {};
        });
        ASSERT_TRUE(got) << got.error().message;
        EXPECT_EQ(numbers, std::vector<int64_t>{n});
        EXPECT_EQ(patterns, std::vector<int64_t>{n});
      }
      Result<Clip> clip = Clip::Open(ClipPath(c.clip), ClipOptions{1, threads});
      ASSERT_TRUE(clip) << clip.error().message;
      Result<> past = clip->DecodeFrame(c.frames, [](const ClipFrame&) -> Result<> {
        ADD_FAILURE() << "a frame past the end";
        return {};
      });
      ASSERT_FALSE(past);
      EXPECT_EQ(past.error().message, "no frame " + std::to_string(c.frames) + " (the clip has " +
                                          std::to_string(c.frames) + ")");
    }
  }
  // The frame's time, as Sample gives it.
  Result<Clip> clip = Clip::Open(ClipPath("vfr.mp4"), {});
  ASSERT_TRUE(clip);
  double time = -1;
  ASSERT_TRUE(clip->DecodeFrame(25, [&](const ClipFrame& f) -> Result<> {
    time = f.time;
    return {};
  }));
  EXPECT_NEAR(time, 3, 1e-3);
}

TEST(ClipTest, TimesInTheClip) {
  const Sampled s = SampleClip("vfr.mp4", 1, 1);
  ASSERT_EQ(s.times.size(), 7u);
  const double expected[] = {0, 1, 2, 3, 4, 5, 5.8};
  for (size_t i = 0; i < 7; ++i) EXPECT_NEAR(s.times[i], expected[i], 1e-3) << i;
}

// Sparse samples: only the groups of pictures that hold one are decoded,
// and far ones are reached through the index.
TEST(ClipTest, DecodesOnlyWhatTheSamplesNeed) {
  const Sampled all = SampleClip("index.mp4", 15, 1);
  EXPECT_EQ(all.report.decoded, 300);
  EXPECT_EQ(all.report.seeks, 0);

  const Sampled sparse = SampleClip("index.mp4", 0.1, 1);
  // Frames 0, 150 and 299 lie at the start of a group or in the last one:
  // little more than the last group's 30 frames and the decoder's delay.
  EXPECT_LT(sparse.report.decoded, 60);
  EXPECT_GE(sparse.report.seeks, 1);

  // Every frame of the clip is a key frame: only the sampled ones decoded.
  const Sampled mjpeg = SampleClip("index_mjpeg.avi", 1, 1);
  EXPECT_LT(mjpeg.report.decoded, 10);

  // Frame threads hold frames back, but what is decoded follows from the
  // packets alone: the same frames on four threads as on one.
  for (double rate : {1.0, 3.0, 0.1}) {
    SCOPED_TRACE(rate);
    const Sampled one = SampleClip("index.mp4", rate, 1);
    const Sampled four = SampleClip("index.mp4", rate, 4);
    EXPECT_EQ(four.report.decoded, one.report.decoded);
    EXPECT_EQ(four.numbers, one.numbers);
  }
}

// The clips hold flat 32 x 32 blocks of known YCbCr values, losslessly
// encoded; each block's RGB follows the tagged matrix and range.
TEST(ClipTest, ColourFollowsMatrixAndRange) {
  struct YCbCr {
    int y, cb, cr;
  };
  const YCbCr blocks[] = {{16, 128, 128}, {235, 128, 128}, {81, 90, 240},   {145, 54, 34},
                          {41, 240, 110}, {128, 160, 90},  {200, 100, 160}, {60, 200, 60}};
  struct Case {
    std::string clip;
    double kr, kb;
    bool full;
  };
  const Case cases[] = {
      {"colour_bt601_limited.mp4", 0.299, 0.114, false},
      {"colour_bt709_limited.mp4", 0.2126, 0.0722, false},
      {"colour_bt709_full.mp4", 0.2126, 0.0722, true},
      {"colour_untagged.mp4", 0.299, 0.114, false},  // below 720 rows: BT.601, limited
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    Result<Clip> clip = Clip::Open(ClipPath(c.clip), {});
    ASSERT_TRUE(clip) << clip.error().message;
    int frames = 0;
    Result<SampleReport> report = clip->Sample([&](const ClipFrame& f) -> Result<> {
      ++frames;
      for (size_t i = 0; i < std::size(blocks); ++i) {
        const YCbCr b = blocks[i];
        const double y = c.full ? b.y / 255.0 : (b.y - 16) / 219.0;
        const double pb = (b.cb - 128) / (c.full ? 255.0 : 224.0);
        const double pr = (b.cr - 128) / (c.full ? 255.0 : 224.0);
        const double r = y + 2 * (1 - c.kr) * pr;
        const double bl = y + 2 * (1 - c.kb) * pb;
        const double g = (y - c.kr * r - c.kb * bl) / (1 - c.kr - c.kb);
        const double want[3] = {r, g, bl};
        const int64_t x = 32 * static_cast<int64_t>(i % 4) + 16,
                      row = 32 * static_cast<int64_t>(i / 4) + 16;
        for (int ch = 0; ch < 3; ++ch) {
          const double expect = std::clamp(std::round(want[ch] * 255), 0.0, 255.0);
          const int got = f.rgb[static_cast<size_t>((row * f.width + x) * 3 + ch)];
          EXPECT_NEAR(got, expect, 1.0) << "block " << i << " channel " << ch;
        }
      }
      return {};
    });
    ASSERT_TRUE(report) << report.error().message;
    EXPECT_GE(frames, 1);
  }
}

TEST(ClipTest, BadClipsAreErrors) {
  struct Case {
    std::string clip, error;
  };
  const Case cases[] = {
      {"truncated.mp4", "Invalid data found when processing input"},
      {"garbage.mp4", "Invalid data found when processing input"},
      {"audio_only.mp4", "no video stream"},
      {"ffv1.mkv", "unsupported video codec ffv1"},
      {"folder.mp4", "not a regular file"},
      {"fifo.mp4", "not a regular file"},  // only where make_clips.py made one
      {"missing.mp4", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    if (c.clip == "fifo.mp4" && !std::filesystem::exists(ClipPath(c.clip))) continue;
    Result<Clip> clip = Clip::Open(ClipPath(c.clip), {});
    ASSERT_FALSE(clip);
    if (!c.error.empty()) {
      EXPECT_EQ(clip.error().message, c.error);
    }
  }
}

// A clip cut in the middle of its frames, and one with damaged packets,
// still give the frames that can be decoded, each the one its number says.
TEST(ClipTest, DamageIsSkippedAndCounted) {
  const Sampled cut = SampleClip("truncated_faststart.mp4", 1, 2);
  ASSERT_FALSE(cut.numbers.empty());
  EXPECT_EQ(cut.patterns, cut.numbers);
  EXPECT_LT(cut.numbers.back(), 299);

  const Sampled damaged = SampleClip("damaged.mkv", 1, 2);
  EXPECT_FALSE(damaged.numbers.empty());
  EXPECT_GT(damaged.report.damaged, 0);
}

TEST(ClipTest, FromMemoryAsFromAFile) {
  std::ifstream in(ClipPath("index_mpeg4.avi"), std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  Result<Clip> clip = Clip::OpenBytes(bytes, ClipOptions{1, 1});
  ASSERT_TRUE(clip) << clip.error().message;
  std::vector<int64_t> numbers;
  Result<SampleReport> report = clip->Sample([&](const ClipFrame& f) -> Result<> {
    EXPECT_EQ(PatternOf(f), f.number);
    numbers.push_back(f.number);
    return {};
  });
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_EQ(numbers, SampleClip("index_mpeg4.avi", 1, 1).numbers);

  const std::vector<uint8_t> junk(1000, 7);
  EXPECT_FALSE(Clip::OpenBytes(junk, {}));
}

TEST(ClipTest, SinkErrorStops) {
  Result<Clip> clip = Clip::Open(ClipPath("index.mkv"), {});
  ASSERT_TRUE(clip);
  int calls = 0;
  Result<SampleReport> report = clip->Sample([&](const ClipFrame&) -> Result<> {
    ++calls;
    return Fail("full");
  });
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().message, "full");
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace velt::video
