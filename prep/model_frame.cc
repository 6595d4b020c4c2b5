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
  FrameMaker(const model::InputSpec& in, int64_t w, int64_t h, std::span<uint8_t> frame)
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
  void Sum(const uint8_t* src, std::vector<int32_t>& out) const {
    const int32_t pad = in_.pad * kLinearOne;
    for (int64_t x = 0; x < fw_; ++x) {
      const LinearTap& t = x_taps_[x];
      int32_t* o = out.data() + x * 3;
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
    const int32_t* h0 = sums_[t.src0 & 1].data();
    const int32_t* h1 = sums_[t.src1 & 1].data();
    for (size_t i = 0; i < out_row_.size(); ++i) out_row_[i] = Bilinear(h0[i], h1[i], t);
  }

  // Frame row j from out_row_.
  void Store(int64_t j) {
    const size_t plane = static_cast<size_t>(fw_ * fh_);
    const bool nchw = in_.layout == model::Layout::kNCHW;
    const int64_t c_count = channels_;
    if (in_.element == model::Element::kUint8) {
      uint8_t* base = frame_.data();
      for (int64_t x = 0; x < fw_; ++x) {
        for (int64_t c = 0; c < c_count; ++c) {
          const size_t at = nchw ? c * plane + static_cast<size_t>(j * fw_ + x)
                                 : static_cast<size_t>((j * fw_ + x) * c_count + c);
          base[at] = out_row_[x * 3 + c];
        }
      }
      return;
    }
    uint8_t* base = frame_.data();
    for (int64_t x = 0; x < fw_; ++x) {
      for (int64_t c = 0; c < c_count; ++c) {
        const size_t at = nchw ? c * plane + static_cast<size_t>(j * fw_ + x)
                               : static_cast<size_t>((j * fw_ + x) * c_count + c);
        const float v = lut_[c][out_row_[x * 3 + c]];
        std::memcpy(base + at * 4, &v, 4);
      }
    }
  }

  const model::InputSpec& in_;
  const int64_t fw_, fh_, channels_;
  std::span<uint8_t> frame_;
  std::vector<LinearTap> x_taps_, y_taps_;
  std::array<std::array<float, 256>, 3> lut_{};
  std::vector<uint8_t> needed_;               // per source row: a frame row uses it
  std::array<std::vector<int32_t>, 2> sums_;  // horizontal sums of source rows, by parity
  std::vector<uint8_t> out_row_;              // one frame row, RGB interleaved
  int64_t next_ = 0;                          // the first frame row not yet stored
};

}  // namespace

Result<PictureSize> MakeFrame(std::span<const uint8_t> data, const model::InputSpec& in,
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

}  // namespace velt::prep
