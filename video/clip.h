// A video clip read with FFmpeg's libraries: its stream facts, and its
// sampled frames decoded to RGB. A Clip is used by one thread at a time
// (its sink is called on another, see FrameSink); different clips are
// independent and may be read on several threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"

namespace velt::video {

// A clip file larger than this is refused unread (a camera's longest clips
// are a few GB).
inline constexpr uint64_t kMaxClipBytes = uint64_t{64} << 30;

// A frame with more pixels than this is refused, as a picture is.
inline constexpr int64_t kMaxFramePixels = 200'000'000;

// The colour matrix and range of the stream's YCbCr samples.
enum class Matrix { kBt601, kBt709 };
struct Colour {
  Matrix matrix = Matrix::kBt601;
  bool full_range = false;  // 0-255 rather than 16-235 (luma), 16-240 (chroma)
  bool operator==(const Colour&) const = default;
};

// What the container and the stream say of the clip.
struct ClipFacts {
  int64_t width = 0, height = 0;
  double duration = 0;    // seconds; 0 when unknown
  double frame_rate = 0;  // average frames a second; 0 when unknown
  std::string codec;      // FFmpeg's codec name: "h264", "hevc", "mpeg4", "mjpeg"
  std::string container;  // FFmpeg's demuxer name: "mov,mp4,m4a,3gp,3g2,mj2", "avi", ...
  // The container's creation time as the camera's clock wrote it, taken as
  // local time and kept, like a picture's EXIF time, as a reading in UTC.
  // MP4/MOV: the creation_time of the movie header; Matroska: DateUTC;
  // AVI: its IDIT date when FFmpeg reads one. Absent when the container
  // holds none (or holds the zero time of a camera that sets no clock).
  std::optional<std::chrono::sys_seconds> creation_time;
  Colour colour;         // as the stream tags it, or the usual default
  bool indexed = false;  // the container lists every frame (MP4/MOV, AVI with idx1)
};

// One sampled frame, in RGB: 3 bytes a pixel, rows of 3 * width bytes.
struct ClipFrame {
  int64_t number = 0;  // counted from 0 in presentation order
  double time = 0;     // seconds from the clip's first frame
  int64_t width = 0, height = 0;
  std::span<const uint8_t> rgb;  // valid during the sink's call only
};

// Receives the sampled frames in order, one call at a time, on a thread of
// the clip's own while Sample or DecodeFrame runs (so that decoding goes
// on meanwhile); an error stops the reading and is Sample's error.
using FrameSink = std::function<Result<>(const ClipFrame&)>;

// What sampling did.
struct SampleReport {
  std::vector<int64_t> frames;  // the numbers handed to the sink, ascending
  int64_t decoded = 0;          // frames the decoder made
  int64_t damaged = 0;          // packets or frames the decoder refused or flagged
  int64_t seeks = 0;            // jumps through the container's index
  bool capped = false;          // sampled evenly under kMaxFramesPerClip
};

struct ClipOptions {
  double rate = 1.0;  // frames a second sampled (-video-fps)
  int threads = 0;    // decoder threads (frame threading); 0: as many as processors
};

class Clip {
 public:
  // Opens the clip at path. Anything but a regular file is refused before
  // it is opened: "not a regular file"; a larger one than kMaxClipBytes:
  // "N bytes, more than the limit of M". Other errors name what failed:
  // FFmpeg's reason for a file it cannot read ("Invalid data found when
  // processing input"), "no video stream", "unsupported video codec NAME",
  // "frame size WxH out of range".
  static Result<Clip> Open(const std::filesystem::path& path, const ClipOptions& options);

  // Opens a clip held in memory; the bytes must outlive the Clip. The same
  // errors as Open.
  static Result<Clip> OpenBytes(std::span<const uint8_t> bytes, const ClipOptions& options);

  const ClipFacts& Facts() const;

  // Decodes the plan's frames of PlanSamples(Facts().duration, rate) and the
  // last frame, each once, and hands them to sink. Reads the container
  // once, front to back, except for jumps through its index to the key
  // frame before a time that lies beyond the next key frame; a run of
  // frames between key frames that holds no sampled frame is not decoded.
  // Damaged packets are skipped and counted. Fails with "no decodable
  // frames" when the decoder made none, or with FFmpeg's reason when the
  // container cannot be read on. Call once.
  Result<SampleReport> Sample(const FrameSink& sink);

  // Decodes the frame numbered number (as Sample numbers them) and hands
  // it to sink. Reads the container front to back without jumps and
  // decodes only the groups of pictures that lead to the frame. Fails with
  // "no frame N (the clip has M)" when the clip ends before it (or the
  // frame cannot be decoded), "no decodable frames", FFmpeg's reason, or
  // the sink's error. Call once, instead of Sample.
  Result<> DecodeFrame(int64_t number, const FrameSink& sink);

  Clip(Clip&&) noexcept;
  Clip& operator=(Clip&&) noexcept;
  ~Clip();

  struct State;  // FFmpeg's contexts, opaque outside clip.cc

 private:
  explicit Clip(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

}  // namespace velt::video
