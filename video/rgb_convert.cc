// StreamColour and RgbConverter over libswscale. One converter per thread.
#include "video/rgb_convert.h"

#include <string>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace velt::video {
namespace {

// The JPEG pixel formats are the plain ones at full range; libswscale
// wants the plain ones with the range set apart.
AVPixelFormat PlainFormat(AVPixelFormat format) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: return format;
  }
}

bool IsJpegFormat(AVPixelFormat format) { return PlainFormat(format) != format; }

}  // namespace

Colour StreamColour(AVColorSpace space, AVColorRange range, AVPixelFormat format, int64_t height) {
  Colour c;
  switch (space) {
    case AVCOL_SPC_BT709: c.matrix = Matrix::kBt709; break;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: c.matrix = Matrix::kBt601; break;
    default: c.matrix = height >= 720 ? Matrix::kBt709 : Matrix::kBt601; break;
  }
  c.full_range = range == AVCOL_RANGE_JPEG || (range != AVCOL_RANGE_MPEG && IsJpegFormat(format));
  return c;
}

RgbConverter::~RgbConverter() { sws_freeContext(sws_); }

Result<std::span<const uint8_t>> RgbConverter::Convert(const AVFrame& frame, const Colour& colour) {
  const auto format = PlainFormat(static_cast<AVPixelFormat>(frame.format));
  if (sws_ == nullptr || frame.width != width_ || frame.height != height_ || format != format_ ||
      colour != colour_) {
    sws_freeContext(sws_);
    sws_ = nullptr;
    // Every chroma sample interpolated, and rounded accurately: the values
    // follow the matrix to within a unit.
    sws_ = sws_getContext(frame.width, frame.height, format, frame.width, frame.height,
                          AV_PIX_FMT_RGB24,
                          SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP,
                          nullptr, nullptr, nullptr);
    if (sws_ == nullptr) {
      const char* name = av_get_pix_fmt_name(format);
      return Fail("no conversion from " + std::string(name != nullptr ? name : "unknown format"));
    }
    const int* coefficients =
        sws_getCoefficients(colour.matrix == Matrix::kBt709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
    // Source range as the stream has it; RGB at full range; brightness 0,
    // contrast and saturation 1 (16.16).
    sws_setColorspaceDetails(sws_, coefficients, colour.full_range ? 1 : 0, coefficients, 1, 0,
                             1 << 16, 1 << 16);
    width_ = frame.width;
    height_ = frame.height;
    format_ = format;
    colour_ = colour;
    rgb_.resize(static_cast<size_t>(frame.width) * frame.height * 3);
  }
  uint8_t* dst[1] = {rgb_.data()};
  const int dst_stride[1] = {frame.width * 3};
  sws_scale(sws_, frame.data, frame.linesize, 0, frame.height, dst, dst_stride);
  return std::span<const uint8_t>(rgb_);
}

}  // namespace velt::video
