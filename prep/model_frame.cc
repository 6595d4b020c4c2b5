// Making a model's frame from the decoded RGB rows as they arrive: the
// horizontal taps over each source row a frame row needs, the vertical mix
// once both of its rows are there, then the samples in the frame's element
// type and layout. No state between calls.
#include "prep/model_frame.h"

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "model/placement.h"
#include "prep/bilinear.h"
#include "prep/rgb_decode.h"

namespace velt::prep {
namespace {

class FrameMaker {
 public:
  FrameMaker(const model::ModelInput& in, int64_t w, int64_t h, std::span<uint8_t> frame)
      : in_(in), fw_(in.width), fh_(in.height), channels_(in.Channels()), frame_(frame) {
    const model::Placement p = model::PlaceInFrame(in, w, h);
    x_taps_ = LinearTaps(w, p.resized_w, p.x, fw_);
    y_taps_ = LinearTaps(h, p.resized_h, p.y, fh_);
    for (int c = 0; c < 3; ++c) {
      for (int v = 0; v < 256; ++v) {
        lut_[c][v] = (static_cast<float>(v) * in.scale - in.mean[c]) / in.std[c];
      }
    }
    needed_.assign(static_cast<size_t>(h), 0);
    out_row_.assign(static_cast<size_t>(fw_ * 3), static_cast<uint8_t>(in.pad));
    row_.resize(static_cast<size_t>(fw_ * 3));
    for (int64_t j = 0; j < fh_; ++j) {
      const LinearTap& t = y_taps_[j];
      if (t.src0 < 0) {
        Store(j);  // a row of padding
        continue;
      }
      needed_[t.src0] = needed_[t.src1] = 1;
    }
    for (auto& r : sums_) r.assign(static_cast<size_t>(fw_ * 3), 0);
  }

  void Add(const RgbRows& rows) {
    for (int64_t k = 0; k < rows.count; ++k) {
      const int64_t y = rows.first + k;
      if (!needed_[y]) continue;
      Sum(rows.rows + k * rows.stride, sums_[y & 1]);
      for (; next_ < fh_; ++next_) {
        const LinearTap& t = y_taps_[next_];
        if (t.src0 < 0) continue;
        if (t.src1 > y) break;
        Mix(t);
        Store(next_);
      }
    }
  }

 private:
  // The horizontal taps over one source row.
  void Sum(const uint8_t* __restrict src, std::vector<int32_t>& out) const {
    const int32_t pad = in_.pad * kLinearOne;
    const LinearTap* taps = x_taps_.data();
    for (int64_t x = 0; x < fw_; ++x) {
      const LinearTap t = taps[x];
      int32_t* __restrict o = out.data() + x * 3;
      if (t.src0 < 0) {
        o[0] = o[1] = o[2] = pad;
        continue;
      }
      const uint8_t* a = src + t.src0 * 3;
      const uint8_t* b = src + t.src1 * 3;
      o[0] = t.w0 * a[0] + t.w1 * b[0];
      o[1] = t.w0 * a[1] + t.w1 * b[1];
      o[2] = t.w0 * a[2] + t.w1 * b[2];
    }
  }

  void Mix(const LinearTap& t) {
    const int32_t* __restrict h0 = sums_[t.src0 & 1].data();
    const int32_t* __restrict h1 = sums_[t.src1 & 1].data();
    uint8_t* __restrict out = out_row_.data();
    const LinearTap y = t;  // a copy the loop need not reload
    const size_t n = out_row_.size();
    for (size_t i = 0; i < n; ++i) out[i] = Bilinear(h0[i], h1[i], y);
  }

  // Frame row j from out_row_: per channel one contiguous row (NCHW) or
  // the pixels' channels side by side (NHWC), built in row_ and copied in.
  void Store(int64_t j) {
    const size_t plane = static_cast<size_t>(fw_ * fh_);
    const size_t width = static_cast<size_t>(fw_);
    const size_t channels = static_cast<size_t>(channels_);
    const size_t elem = in_.ElementBytes();
    const bool float32 = in_.element == model::Element::kFloat32;
    uint8_t* base = frame_.data();
    if (in_.layout == model::Layout::kNCHW) {
      for (size_t c = 0; c < channels; ++c) {
        uint8_t* dst = base + (c * plane + static_cast<size_t>(j) * width) * elem;
        if (float32) {
          const float* lut = lut_[c].data();
          for (size_t x = 0; x < width; ++x) row_[x] = lut[out_row_[x * 3 + c]];
          std::memcpy(dst, row_.data(), width * 4);
        } else {
          for (size_t x = 0; x < width; ++x) dst[x] = out_row_[x * 3 + c];
        }
      }
      return;
    }
    uint8_t* dst = base + static_cast<size_t>(j) * width * channels * elem;
    if (float32) {
      for (size_t x = 0; x < width; ++x) {
        for (size_t c = 0; c < channels; ++c) row_[x * channels + c] = lut_[c][out_row_[x * 3 + c]];
      }
      std::memcpy(dst, row_.data(), width * channels * 4);
    } else {
      for (size_t x = 0; x < width; ++x) {
        for (size_t c = 0; c < channels; ++c) dst[x * channels + c] = out_row_[x * 3 + c];
      }
    }
  }

  const model::ModelInput& in_;
  const int64_t fw_, fh_, channels_;
  std::span<uint8_t> frame_;
  std::vector<LinearTap> x_taps_, y_taps_;
  std::array<std::array<float, 256>, 3> lut_{};
  std::vector<uint8_t> needed_;               // per source row: a frame row uses it
  std::array<std::vector<int32_t>, 2> sums_;  // horizontal sums of source rows, by parity
  std::vector<uint8_t> out_row_;              // one frame row, RGB interleaved
  std::vector<float> row_;                    // one frame row of float samples
  int64_t next_ = 0;                          // the first frame row not yet stored
};

}  // namespace

Result<PictureSize> MakeFrame(std::span<const uint8_t> data, const model::ModelInput& in,
                              std::span<uint8_t> frame) {
  if (in.resize == model::ResizeMode::kCropBox) return LoadInto(data, frame);
  std::optional<FrameMaker> maker;
  PictureSize size;
  Result<> done = DecodeRgb(data, [&](const RgbRows& rows) {
    if (!maker) {
      size = PictureSize{rows.width, rows.height};
      maker.emplace(in, rows.width, rows.height, frame);
    }
    maker->Add(rows);
  });
  if (!done) return std::unexpected(done.error());
  if (!maker) return Fail("Empty JPEG image");
  return size;
}

Result<PictureSize> MakeFrameFromRgb(std::span<const uint8_t> rgb, int64_t width, int64_t height,
                                     int64_t stride, const model::ModelInput& in,
                                     std::span<uint8_t> frame) {
  if (in.resize == model::ResizeMode::kCropBox)
    return LoadRgbInto(rgb, width, height, stride, frame);
  if (width <= 0 || height <= 0) return Fail("empty picture");
  FrameMaker maker(in, width, height, frame);
  RgbRows rows;
  rows.width = width;
  rows.height = height;
  rows.first = 0;
  rows.count = height;
  rows.rows = rgb.data();
  rows.stride = stride;
  maker.Add(rows);
  return PictureSize{width, height};
}

}  // namespace velt::prep
