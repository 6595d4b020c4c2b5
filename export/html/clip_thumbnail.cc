// Clip thumbnails: the clip's key, its frame decoded and shrunk.
#include "export/html/clip_thumbnail.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include "base/os.h"
#include "video/clip.h"

namespace velt::exporter {

namespace fs = std::filesystem;

namespace {

// The bytes of a clip's key: its first and last kKeyPart bytes (all of a
// smaller clip).
constexpr uint64_t kKeyPart = uint64_t{1} << 20;

// Expects the size the caller just read from the file system. A 5 MiB clip gives its first MiB and
// the MiB from 4 to 5, while one of up to 2 MiB is read whole, so the two parts never overlap.
Result<std::string> KeyBytes(const fs::path& clip, uint64_t size) {
  std::ifstream in(clip, std::ios::binary);
  std::string bytes(static_cast<size_t>(std::min(size, 2 * kKeyPart)), '\0');
  if (size <= 2 * kKeyPart) {
    in.read(bytes.data(), static_cast<std::streamsize>(size));
  } else {
    in.read(bytes.data(), static_cast<std::streamsize>(kKeyPart));
    in.seekg(static_cast<std::streamoff>(size - kKeyPart));
    in.read(bytes.data() + kKeyPart, static_cast<std::streamsize>(kKeyPart));
  }
  // One check covers all the steps: a failed open, read or seek leaves the stream failed, and the
  // later calls then do nothing. A clip that has become shorter than size ends up here too.
  if (!in) return Fail("read " + os::PathText(clip) + ": cannot read it");
  return bytes;
}

}  // namespace

Result<ClipThumbnail> UpdateClipThumbnail(const fs::path& clip, int64_t frame,
                                          const fs::path& thumbnail) {
  // Tested before the file system is touched, so a negative frame gives this error even if the
  // clip is missing.
  if (frame < 0) return Fail(os::PathText(clip) + ": no frame classified");
  std::error_code ec;
  const fs::file_time_type modified = fs::last_write_time(clip, ec);
  if (ec) return Fail("stat " + os::PathText(clip) + ": " + ec.message());
  const uint64_t size = fs::file_size(clip, ec);
  if (ec) return Fail("stat " + os::PathText(clip) + ": " + ec.message());
  Result<std::string> key = KeyBytes(clip, size);
  if (!key) return std::unexpected(key.error());
  // The closing " at " ends the frame number, so that the text for frame 15 is not a prefix of the
  // one for frame 151.
  const std::string source =
      prep::SourceComment(size, modified, *key) + " frame " + std::to_string(frame) + " at ";

  const std::string there = prep::ThumbnailComment(thumbnail);
  if (there.starts_with(source)) {
    const std::string us = there.substr(source.size());
    char* end = nullptr;
    const long long value = std::strtoll(us.c_str(), &end, 10);
    // The rest of the comment must be a whole number of at least 0. Anything else falls through,
    // and the thumbnail is made again.
    if (!us.empty() && end == us.c_str() + us.size() && value >= 0) {
      return ClipThumbnail{prep::ThumbnailFile::kUpToDate, static_cast<double>(value) / 1e6};
    }
  }

  auto failed = [&](const Error& e) {
    return Fail(os::PathText(clip) + ": frame " + std::to_string(frame) + ": " + e.message);
  };
  Result<video::Clip> opened = video::Clip::Open(clip, video::ClipOptions{1, 1});
  if (!opened) return failed(opened.error());
  // Starts as an error so that a decode which succeeds without handing over a frame is still
  // reported. The callback returns success even when the thumbnail fails; that error stays in
  // thumb and is looked at after the decode's own.
  Result<prep::Thumbnail> thumb = Fail("not decoded");
  double time = 0;
  Result<> decoded = opened->DecodeFrame(frame, [&](const video::ClipFrame& f) -> Result<> {
    time = f.time;
    thumb = prep::MakeThumbnailOfPixels(f.rgb, f.width, f.height);
    return {};
  });
  if (!decoded) return failed(decoded.error());
  if (!thumb) return failed(thumb.error());
  // Negative times become 0 because the check above accepts no negative number when the comment is
  // read back.
  const long long us = std::llround(std::max(time, 0.0) * 1e6);
  if (Result<> written = prep::WriteThumbnail(thumbnail, *thumb, source + std::to_string(us));
      !written) {
    return std::unexpected(written.error());
  }
  // The time is computed from the rounded microseconds, not from the decoder's value, so a later
  // call that keeps the file returns exactly the same double. Frame 151 at 15 frames a second is
  // stored as 10066667.
  return ClipThumbnail{prep::ThumbnailFile::kMade, static_cast<double>(us) / 1e6};
}

}  // namespace velt::exporter
