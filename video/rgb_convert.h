// Decoded frames to RGB: the matrix and range a stream's samples follow,
// and the conversion through libswscale. Internal to video/. An
// RgbConverter is used by one thread at a time.
#pragma once

#include <cstdint>
#include <span>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "base/error.h"
#include "video/clip.h"

struct SwsContext;

namespace velt::video {

// The colour of a stream with these tags: BT.709 for the matrices tagged
// BT.709, BT.601 for BT.601's (BT.470BG, SMPTE 170M); untagged, BT.709 for
// frames at least 720 rows high and BT.601 below. Full range when tagged so
// or when the pixel format is one of the JPEG ("yuvj") formats.
Colour StreamColour(AVColorSpace space, AVColorRange range, AVPixelFormat format, int64_t height);

class RgbConverter {
 public:
  // Converts on threads threads (slices of the frame; 0: as many as
  // processors).
  explicit RgbConverter(int threads) : threads_(threads) {}
  RgbConverter(const RgbConverter&) = delete;
  RgbConverter& operator=(const RgbConverter&) = delete;
  ~RgbConverter();

  // frame in RGB, 3 * width bytes a row, following colour; the bytes stay
  // valid until the next call. Fails with "no conversion from FORMAT" for
  // a pixel format libswscale does not read.
  Result<std::span<const uint8_t>> Convert(const AVFrame& frame, const Colour& colour);

 private:
  int threads_ = 1;
  SwsContext* sws_ = nullptr;
  AVFrame* rgb_ = nullptr;  // the RGB frame, rows of 3 * width bytes
  int width_ = 0, height_ = 0;
  int format_ = -1;
  Colour colour_;
};

}  // namespace velt::video
