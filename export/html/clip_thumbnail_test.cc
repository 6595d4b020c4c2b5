// Tests of clip thumbnails on the index-pattern clips of
// tests/video/make_clips.py (VELT_TEST_CLIPS).
#include "export/html/clip_thumbnail.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "base/os.h"
#include "prep/picture.h"
#include "testing/temp_dir.h"

namespace velt::exporter {
namespace {

namespace fs = std::filesystem;

// Works on a copy of the clip in the temporary folder, so tests may overwrite or replace it. The
// thumbnail's path is only named here; no file is put there.
class ClipThumbnailTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    clip_ = dir_ / "CLIP.MP4";
    fs::copy_file(fs::path(VELT_TEST_CLIPS) / "index.mp4", clip_);
    thumb_ = dir_ / "CLIP.MP4.jpg";
  }

  // The frame number that the index pattern shows in the thumbnail (the
  // clip is 320 wide: the thumbnail has its size).
  int64_t PatternOfThumbnail() {
    Result<std::string> bytes = os::ReadFile(thumb_, 1 << 20);
    // ASSERT macros cannot be used in a function that returns a value, so a failure is recorded
    // and -1 returned, which no pattern gives: ten bits make 0 to 1023.
    EXPECT_TRUE(bytes);
    if (!bytes) return -1;
    Result<prep::Picture> pic = prep::Decode(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    EXPECT_TRUE(pic) << pic.error().message;
    if (!pic) return -1;
    EXPECT_EQ(pic->width, 320);
    int64_t n = 0;
    for (int i = 0; i < 10; ++i) {
      // Samples row 32 in the middle of ten columns 32 pixels wide, at x = 16, 48 and so on to
      // 304. A bright column i sets bit i: 151 = 128 + 16 + 4 + 2 + 1 has columns 0, 1, 2, 4 and 7
      // bright.
      if (pic->plane[0][32 * pic->stride[0] + 32 * i + 16] > 128) n |= int64_t{1} << i;
    }
    return n;
  }

  fs::path clip_, thumb_;
};

TEST_F(ClipThumbnailTest, TheFrameAskedForKeptWhileTheClipIsTheSame) {
  Result<ClipThumbnail> made = UpdateClipThumbnail(clip_, 151, thumb_);
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(made->file, prep::ThumbnailFile::kMade);
  // The clip runs at 15 frames a second. The tolerance covers the rounding of the time to whole
  // microseconds.
  EXPECT_NEAR(made->time, 151 / 15.0, 1e-6);
  EXPECT_EQ(PatternOfThumbnail(), 151);

  // Kept, with its time, though the file's own time is older.
  fs::last_write_time(thumb_, fs::last_write_time(clip_) - std::chrono::hours(1));
  Result<ClipThumbnail> again = UpdateClipThumbnail(clip_, 151, thumb_);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(again->file, prep::ThumbnailFile::kUpToDate);
  // Exact equality holds because both times are the same whole number of microseconds divided by
  // 1e6.
  EXPECT_EQ(again->time, made->time);

  // Another frame, and another clip under the same name, size and time.
  Result<ClipThumbnail> other = UpdateClipThumbnail(clip_, 7, thumb_);
  ASSERT_TRUE(other) << other.error().message;
  EXPECT_EQ(other->file, prep::ThumbnailFile::kMade);
  EXPECT_EQ(PatternOfThumbnail(), 7);
  // Kept so that it can be put back after the rewrite, which would otherwise change the time and
  // by itself cause a new thumbnail.
  const auto modified = fs::last_write_time(clip_);
  std::string bytes = *os::ReadFile(clip_, 64 << 20);
  const size_t index = bytes.find("moov");
  ASSERT_NE(index, std::string::npos);
  bytes[index - 100] ^= 1;  // in the last frames, which frame 7 does not need
  {
    // The inner scope closes the stream before the time is set; a flush on a later close would
    // alter the time again.
    std::ofstream out(clip_, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Size and time now match the former clip, and one flipped bit in the key's bytes is the only
  // difference. The thumbnail must be made anew for that alone.
  fs::last_write_time(clip_, modified);
  Result<ClipThumbnail> changed = UpdateClipThumbnail(clip_, 7, thumb_);
  ASSERT_TRUE(changed) << changed.error().message;
  EXPECT_EQ(changed->file, prep::ThumbnailFile::kMade);
}

TEST_F(ClipThumbnailTest, ErrorsLeaveNoThumbnail) {
  struct Case {
    std::string clip;
    int64_t frame;
    std::string error;  // after "CLIP: "
  };
  // Frames count from 0, so 300 is the first number past the end of a clip of 300 frames.
  const Case cases[] = {
      {"index.mp4", -1, "no frame classified"},
      {"index.mp4", 300, "frame 300: no frame 300 (the clip has 300)"},
      {"truncated.mp4", 3, "frame 3: Invalid data found when processing input"},
      {"audio_only.mp4", 0, "frame 0: no video stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    // copy_file without options fails on an existing target, so the previous clip has to go first.
    fs::remove(clip_);
    fs::copy_file(fs::path(VELT_TEST_CLIPS) / c.clip, clip_);
    Result<ClipThumbnail> made = UpdateClipThumbnail(clip_, c.frame, thumb_);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().message, os::PathText(clip_) + ": " + c.error);
    // No call in this test succeeds, so a file here could only be one that a failing call left
    // behind.
    EXPECT_FALSE(fs::exists(thumb_));
  }
  Result<ClipThumbnail> missing = UpdateClipThumbnail(dir_ / "none.mp4", 0, thumb_);
  ASSERT_FALSE(missing);
  // Only the start is compared, because the rest is the operating system's own wording.
  EXPECT_EQ(missing.error().message.rfind("stat " + os::PathText(dir_ / "none.mp4") + ": ", 0), 0u)
      << missing.error().message;
}

}  // namespace
}  // namespace velt::exporter
