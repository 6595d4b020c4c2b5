// StreamColour and RgbConverter over libswscale. One converter per thread.
#include "video/rgb_convert.h"

#include <string>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace velt::video {
namespace {

// The JPEG pixel formats are the plain ones at full range; libswscale
// wants the plain ones with the range set apart.
AVPixelFormat PlainFormat(AVPixelFormat format) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P:
      return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
      return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
      return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
      return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
      return AV_PIX_FMT_YUV411P;
    default:
      return format;
  }
}

bool IsJpegFormat(AVPixelFormat format) { return PlainFormat(format) != format; }

}  // namespace

Colour StreamColour(AVColorSpace space, AVColorRange range, AVPixelFormat format, int64_t height) {
  Colour c;
  switch (space) {
    case AVCOL_SPC_BT709:
      c.matrix = Matrix::kBt709;
      break;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      c.matrix = Matrix::kBt601;
      break;
    default:
      c.matrix = height >= 720 ? Matrix::kBt709 : Matrix::kBt601;
      break;
  }
  c.full_range = range == AVCOL_RANGE_JPEG || (range != AVCOL_RANGE_MPEG && IsJpegFormat(format));
  return c;
}

RgbConverter::~RgbConverter() {
  sws_freeContext(sws_);
  av_frame_free(&rgb_);
}

Result<std::span<const uint8_t>> RgbConverter::Convert(const AVFrame& frame, const Colour& colour) {
  const auto format = PlainFormat(static_cast<AVPixelFormat>(frame.format));
  if (sws_ == nullptr || frame.width != width_ || frame.height != height_ || format != format_ ||
      colour != colour_) {
    sws_freeContext(sws_);
    sws_ = sws_alloc_context();
    if (sws_ == nullptr) return Fail("out of memory");
    // Every chroma sample interpolated, and rounded accurately: the values
    // follow the matrix to within a unit.
    av_opt_set_int(sws_, "srcw", frame.width, 0);
    av_opt_set_int(sws_, "srch", frame.height, 0);
    av_opt_set_pixel_fmt(sws_, "src_format", format, 0);
    av_opt_set_int(sws_, "dstw", frame.width, 0);
    av_opt_set_int(sws_, "dsth", frame.height, 0);
    av_opt_set_pixel_fmt(sws_, "dst_format", AV_PIX_FMT_RGB24, 0);
    av_opt_set_int(sws_, "sws_flags",
                   SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, 0);
    av_opt_set_int(sws_, "threads", threads_, 0);
    if (sws_init_context(sws_, nullptr, nullptr) < 0) {
      sws_freeContext(sws_);
      sws_ = nullptr;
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
    av_frame_free(&rgb_);
    rgb_ = av_frame_alloc();
    if (rgb_ == nullptr) return Fail("out of memory");
    rgb_->format = AV_PIX_FMT_RGB24;
    rgb_->width = frame.width;
    rgb_->height = frame.height;
    // Rows without padding, as the frame hands them on.
    if (av_frame_get_buffer(rgb_, 1) < 0 || rgb_->linesize[0] != 3 * frame.width) {
      av_frame_free(&rgb_);
      sws_freeContext(sws_);
      sws_ = nullptr;
      return Fail("out of memory");
    }
  }
  const int scaled = sws_scale_frame(sws_, rgb_, &frame);
  if (scaled < 0) return Fail("no conversion: " + std::to_string(scaled));
  return std::span<const uint8_t>(rgb_->data[0],
                                  static_cast<size_t>(3 * frame.width) * frame.height);
}

}  // namespace velt::video
