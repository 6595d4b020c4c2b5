/*
 * Checks the arithmetic that decides whether settings fit a machine, and the messages given when
 * they do not. The machines are made up, with fixed memory, thread limit and processors, so the
 * results do not depend on the computer running the tests. Frame and thread counts are tested
 * alone first, then through the check that compares them with the limits, where one setting at a
 * time is moved across a limit.
 */
#include "classify/machine_fit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "model/frame_layout.h"

namespace velt::classify {
namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

TEST(MachineFitTest, FrameMemoryCountsEveryFrameHeldAtOnce) {
  struct {
    int64_t readers, batch, sessions;
    uint64_t want_frames;
  } cases[] = {
      {1, 1, 1, 5},   // a reader's frame, two in the queue, a batch and its buffer
      {0, -3, 0, 5},  // values below 1 count as 1
      {4, 8, 1, 4 + 16 + 16},
      {2, 8, 3, 2 + 16 + 48},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FrameMemory({c.readers, c.batch, c.sessions}), c.want_frames * model::kFrameBytes)
        << c.readers << " " << c.batch << " " << c.sessions;
  }
  // Twice kMax still fits in 64 bits, but its product with the sessions does not, so the result
  // must stay at the top.
  EXPECT_EQ(FrameMemory({1, kMax, kMax}), std::numeric_limits<uint64_t>::max());
}

TEST(MachineFitTest, ThreadCount) {
  engine::Config e;
  e.threads = 5;
  // The leading 2 stands for the main task and the feeder, the next for the readers.
  EXPECT_EQ(ThreadCount({2, 1, 1}, e, 8), 2u + 2 + 5);
  EXPECT_EQ(ThreadCount({2, 1, 3}, e, 8), 2u + 2 + 15);
  e.threads = -1;  // the runtime's default: one per processor
  // No readers count as 1, and two sessions on 8 processors take 16 threads.
  EXPECT_EQ(ThreadCount({0, 1, 2}, e, 8), 2u + 1 + 16);
  e.threads = kMax;
  EXPECT_EQ(ThreadCount({1, 1, kMax}, e, 8), std::numeric_limits<uint64_t>::max());
}

TEST(MachineFitTest, RefusesWhatTheMachineCannotHold) {
  const Machine machine{16 * kGiB, 1000, 8};
  RunSettings s;
  s.pipeline = {2, 1, 1};
  s.engine.threads = 5;
  s.engine.sessions = 1;
  // These settings need 2 + 2 + 2 = 6 frames and 2 + 2 + 5 = 9 threads, far below both limits.
  EXPECT_TRUE(CheckFits(s, machine));

  s.pipeline.batch = 100000;  // 400002 frames of 0.9 MB
  Result<> r = CheckFits(s, machine);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "the settings -j 2 -b 100000 -s 1 need 347.1 GiB of memory for their frames; this "
            "machine has 16.0 GiB: choose a smaller -b, -j or -s");
  // Unknown memory is not checked.
  EXPECT_TRUE(CheckFits(s, Machine{0, 1000, 8}));

  // The batch goes back to 1 so that the memory check passes and the thread check is reached.
  s.pipeline.batch = 1;
  s.pipeline.readers = 997;  // 997 + 2 + 5 threads, 0.9 GB of frames
  r = CheckFits(s, machine);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "the settings -j 997 -s 1 -t 5 need 1004 threads; this machine allows 1000: choose a "
            "smaller -j, -s or -t");
  // 993 + 2 + 5 is exactly 1000, and a need equal to the limit is allowed.
  s.pipeline.readers = 993;
  EXPECT_TRUE(CheckFits(s, machine));
  EXPECT_TRUE(CheckFits(s, Machine{16 * kGiB, 0, 8}));
}

TEST(MachineFitTest, ADetectorsFramesAreCountedAtTheirOwnSize) {
  // float32 RGB at 1280 x 1280: 19.7 MB a frame, 21 times the red and green one.
  constexpr uint64_t kDetectorFrame = uint64_t{1280} * 1280 * 3 * 4;
  EXPECT_EQ(FrameMemory({4, 8, 1}, kDetectorFrame), (4 + 16 + 16) * kDetectorFrame);
  RunSettings s;
  s.pipeline = {3, 100, 4};  // 1003 frames: 0.9 GB of red and green, 19.7 GB of the detector's
  s.engine.threads = 2;
  s.engine.sessions = 4;
  const Machine machine{16 * kGiB, 1000, 8};
  // The same settings pass at the default frame size and fail below at the detector's, so the
  // frame size alone makes the difference.
  EXPECT_TRUE(CheckFits(s, machine));
  Result<> r = CheckFits(s, machine, kDetectorFrame);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "the settings -j 3 -b 100 -s 4 need 18.4 GiB of memory for their frames; this "
            "machine has 16.0 GiB: choose a smaller -b, -j or -s");
}

TEST(MachineFitTest, FormatBytes) {
  EXPECT_EQ(FormatBytes(0), "0.0 KiB");
  EXPECT_EQ(FormatBytes(model::kFrameBytes), "910.0 KiB");
  EXPECT_EQ(FormatBytes(5 * model::kFrameBytes), "4.4 MiB");
  EXPECT_EQ(FormatBytes(23 * kGiB + kGiB / 2), "23.5 GiB");
  // As a double the largest count rounds to 2^64, which is 2^24 TiB; there is no larger unit to
  // move to.
  EXPECT_EQ(FormatBytes(std::numeric_limits<uint64_t>::max()), "16777216.0 TiB");
}

}  // namespace
}  // namespace velt::classify
