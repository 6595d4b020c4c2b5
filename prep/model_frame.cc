// Making a model's frame from the decoded picture's rows as they arrive: only
// the samples the bilinear taps read, their horizontal sums, the vertical
// mix once both rows of a frame row are there, then the samples in the
// frame's element type and layout. No state between calls.
#include "prep/model_frame.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "model/placement.h"
#include "prep/bilinear.h"
#include "prep/prep_internal.h"
#include "prep/rgb_decode.h"
#include "prep/simd.h"

namespace velt::prep {
namespace {

// Frames at least this large are written past the caches (streaming
// stores): they are far larger than a core's cache, so the stores would
// only evict it, and the model reads them long after.
constexpr size_t kStreamBytes = size_t{4} << 20;

// How a channel's 8-bit samples become floats: (v * scale - mean) / std.
// With a mean of 0 and a std of 1 the subtraction and division change no
// bit and are skipped.
struct FloatForm {
  float scale = 1, mean = 0, std = 1;
  bool plain() const { return mean == 0 && std == 1; }
};

#ifdef VELT_X86
VELT_AVX2_INLINE __m256 FloatsOf(__m256i v, const FloatForm& f) {
  const __m256 x = _mm256_mul_ps(_mm256_cvtepi32_ps(v), _mm256_set1_ps(f.scale));
  if (f.plain()) return x;
  return _mm256_div_ps(_mm256_sub_ps(x, _mm256_set1_ps(f.mean)), _mm256_set1_ps(f.std));
}

// The 256 floats of a channel from the kernel's own arithmetic, so that
// every path of the frame gives the same bits.
VELT_AVX2 void FloatLutAvx2(const FloatForm& f, float* lut) {
  const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (int v = 0; v < 256; v += 8) {
    _mm256_storeu_ps(lut + v, FloatsOf(_mm256_add_epi32(_mm256_set1_epi32(v), step), f));
  }
}

// One frame row of one channel straight from the horizontal sums: dst[i] =
// lut[Bilinear(h0[i], h1[i], t)], streamed once dst is 32-byte aligned.
VELT_AVX2 void MixFloatRowAvx2(const int32_t* h0, const int32_t* h1, const LinearTap& t, int64_t n,
                               const FloatForm& f, const float* lut, float* dst, bool stream) {
  int64_t i = 0;
  if (stream) {
    for (; i < n && (reinterpret_cast<uintptr_t>(dst + i) & 31) != 0; ++i) {
      dst[i] = lut[Bilinear(h0[i], h1[i], t)];
    }
  }
  const __m256i w0 = _mm256_set1_epi32(t.w0), w1 = _mm256_set1_epi32(t.w1);
  for (; i + 8 <= n; i += 8) {
    const __m256 v =
        FloatsOf(BilinearAvx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(h0 + i)),
                              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h1 + i)), w0, w1),
                 f);
    if (stream) {
      _mm256_stream_ps(dst + i, v);
    } else {
      _mm256_storeu_ps(dst + i, v);
    }
  }
  for (; i < n; ++i) dst[i] = lut[Bilinear(h0[i], h1[i], t)];
}

// n copies of value, streamed once dst is 32-byte aligned.
VELT_AVX2 void FillRowAvx2(float value, int64_t n, float* dst, bool stream) {
  int64_t i = 0;
  if (stream) {
    for (; i < n && (reinterpret_cast<uintptr_t>(dst + i) & 31) != 0; ++i) dst[i] = value;
  }
  const __m256 v = _mm256_set1_ps(value);
  for (; i + 8 <= n; i += 8) {
    if (stream) {
      _mm256_stream_ps(dst + i, v);
    } else {
      _mm256_storeu_ps(dst + i, v);
    }
  }
  for (; i < n; ++i) dst[i] = value;
}
#endif

// Makes the frame from source rows as they arrive: the picked samples of
// each source row a frame row needs (the two taps of every frame column,
// side by side), their horizontal sums (TapSums), the vertical mix
// (MixRow) once both rows of a frame row are in, then the samples in the
// frame's element type and layout. Planar throughout: one row per channel.
class FrameMaker {
 public:
  FrameMaker(const model::ModelInput& in, int64_t w, int64_t h, std::span<uint8_t> frame, Simd simd)
      : in_(in), fw_(in.width), fh_(in.height), channels_(static_cast<int>(in.Channels())),
        frame_(frame), simd_(simd), stream_(simd == Simd::kAvx2 && frame.size() >= kStreamBytes),
        float_rows_(simd == Simd::kAvx2 && in.layout == model::Layout::kNCHW &&
                    in.element == model::Element::kFloat32 &&
                    reinterpret_cast<uintptr_t>(frame.data()) % 4 == 0) {
    const model::Placement p = model::PlaceInFrame(in, w, h);
    x_taps_ = LinearTaps(w, p.resized_w, p.x, fw_);
    y_taps_ = LinearTaps(h, p.resized_h, p.y, fh_);
    for (int c = 0; c < 3; ++c) {
      forms_[c] = FloatForm{in.scale, in.mean[c], in.std[c]};
#ifdef VELT_X86
      if (simd == Simd::kAvx2) {
        FloatLutAvx2(forms_[c], lut_[c].data());
        continue;
      }
#endif
      for (int v = 0; v < 256; ++v) {
        const float x = static_cast<float>(v) * in.scale;
        lut_[c][v] = forms_[c].plain() ? x : (x - in.mean[c]) / in.std[c];
      }
    }
    // Padding columns pick a column next to the picture's (weight 0) so
    // that the picked columns stay close together.
    columns_.resize(static_cast<size_t>(2 * fw_));
    weights_.resize(static_cast<size_t>(2 * fw_));
    int64_t first = -1, last = -1;  // the picture's first and last frame columns
    for (int64_t x = 0; x < fw_; ++x) {
      if (x_taps_[x].src0 < 0) continue;
      if (first < 0) first = x;
      last = x;
    }
    for (int64_t x = 0; x < fw_; ++x) {
      const LinearTap& t = x_taps_[x];
      if (t.src0 >= 0) {
        columns_[2 * x] = t.src0;
        columns_[2 * x + 1] = t.src1;
        weights_[2 * x] = static_cast<int16_t>(t.w0);
        weights_[2 * x + 1] = static_cast<int16_t>(t.w1);
        continue;
      }
      int64_t col = 0;
      if (first >= 0) col = x < first ? x_taps_[first].src0 : x_taps_[last].src1;
      columns_[2 * x] = columns_[2 * x + 1] = col;
      weights_[2 * x] = weights_[2 * x + 1] = 0;
    }
    pad_left_ = first < 0 ? fw_ : first;
    pad_right_ = last + 1;
    rows_.assign(static_cast<size_t>(h), 0);
    for (auto& slot : sums_) {
      for (auto& r : slot) r.assign(static_cast<size_t>(fw_), 0);
    }
    for (auto& r : mixed_) r.resize(static_cast<size_t>(fw_));
    pad_row_.assign(static_cast<size_t>(fw_), static_cast<uint8_t>(in.pad));
    row_.resize(static_cast<size_t>(fw_ * 3));
    const uint8_t* pads[3] = {pad_row_.data(), pad_row_.data(), pad_row_.data()};
    for (int64_t j = 0; j < fh_; ++j) {
      const LinearTap& t = y_taps_[j];
      if (t.src0 < 0) {
        StorePadding(j, pads);
        continue;
      }
      rows_[t.src0] = rows_[t.src1] = 1;
    }
  }

  // The samples the frame reads from the picture.
  void Pick(RgbPick& pick) const {
    pick.columns = columns_;
    pick.rows = rows_;
  }

  // Source row y (a picked one) at the picked columns, planar.
  void Add(int64_t y, const uint8_t* red, const uint8_t* green, const uint8_t* blue) {
    const uint8_t* planes[3] = {red, green, blue};
    const int32_t pad = in_.pad * kLinearOne;
    for (int c = 0; c < channels_; ++c) {
      int32_t* sums = sums_[y & 1][c].data();
      TapSums(planes[c], weights_.data(), fw_, sums, simd_);
      std::fill(sums, sums + pad_left_, pad);
      std::fill(sums + pad_right_, sums + fw_, pad);
    }
    for (; next_ < fh_; ++next_) {
      const LinearTap& t = y_taps_[next_];
      if (t.src0 < 0) continue;
      if (t.src1 > y) break;
#ifdef VELT_X86
      if (float_rows_) {
        for (int c = 0; c < channels_; ++c) {
          MixFloatRowAvx2(sums_[t.src0 & 1][c].data(), sums_[t.src1 & 1][c].data(), t, fw_,
                          forms_[c], lut_[c].data(), FloatRow(c, next_), stream_);
        }
        continue;
      }
#endif
      const uint8_t* mixed[3] = {mixed_[0].data(), mixed_[1].data(), mixed_[2].data()};
      for (int c = 0; c < channels_; ++c) {
        MixRow(sums_[t.src0 & 1][c].data(), sums_[t.src1 & 1][c].data(), t, fw_, mixed_[c].data(),
               simd_);
      }
      Store(next_, mixed);
    }
  }

  // After the last row: the streamed stores ordered before the frame is
  // handed on.
  void Finish() const {
#ifdef VELT_X86
    if (stream_) _mm_sfence();
#endif
  }

 private:
  // Row j of channel c of an NCHW float frame.
  float* FloatRow(int c, int64_t j) {
    return reinterpret_cast<float*>(frame_.data()) + (c * fh_ + j) * fw_;
  }

  // Frame row j as padding: pads holds a row of the pad value per channel.
  void StorePadding(int64_t j, const uint8_t* const pads[3]) {
#ifdef VELT_X86
    if (float_rows_) {
      for (int c = 0; c < channels_; ++c) {
        FillRowAvx2(lut_[c][static_cast<uint8_t>(in_.pad)], fw_, FloatRow(c, j), stream_);
      }
      return;
    }
#endif
    Store(j, pads);
  }

  // Frame row j from one row per channel: per channel one contiguous row
  // (NCHW) or the pixels' channels side by side (NHWC).
  void Store(int64_t j, const uint8_t* const planes[3]) {
    const size_t plane = static_cast<size_t>(fw_ * fh_);
    const size_t width = static_cast<size_t>(fw_);
    const size_t channels = static_cast<size_t>(channels_);
    const size_t elem = in_.ElementBytes();
    const bool float32 = in_.element == model::Element::kFloat32;
    uint8_t* base = frame_.data();
    if (in_.layout == model::Layout::kNCHW) {
      for (size_t c = 0; c < channels; ++c) {
        uint8_t* dst = base + (c * plane + static_cast<size_t>(j) * width) * elem;
        if (!float32) {
          std::memcpy(dst, planes[c], width);
          continue;
        }
        const float* lut = lut_[c].data();
        for (size_t x = 0; x < width; ++x) row_[x] = lut[planes[c][x]];
        std::memcpy(dst, row_.data(), width * 4);
      }
      return;
    }
    uint8_t* dst = base + static_cast<size_t>(j) * width * channels * elem;
    if (float32) {
      for (size_t x = 0; x < width; ++x) {
        for (size_t c = 0; c < channels; ++c) row_[x * channels + c] = lut_[c][planes[c][x]];
      }
      std::memcpy(dst, row_.data(), width * channels * 4);
    } else {
      for (size_t x = 0; x < width; ++x) {
        for (size_t c = 0; c < channels; ++c) dst[x * channels + c] = planes[c][x];
      }
    }
  }

  const model::ModelInput& in_;
  const int64_t fw_, fh_;
  const int channels_;
  std::span<uint8_t> frame_;
  const Simd simd_;
  const bool stream_;      // streaming stores (float_rows_ only)
  const bool float_rows_;  // NCHW float rows made in one pass from the sums
  std::array<FloatForm, 3> forms_;
  std::vector<LinearTap> x_taps_, y_taps_;
  std::array<std::array<float, 256>, 3> lut_{};
  std::vector<int64_t> columns_;          // per frame column: the picture columns of its two taps
  std::vector<int16_t> weights_;          // and their weights (0 for padding)
  int64_t pad_left_ = 0, pad_right_ = 0;  // frame columns [pad_left_, pad_right_) show the picture
  std::vector<uint8_t> rows_;             // per source row: a frame row uses it
  std::array<std::array<std::vector<int32_t>, 3>, 2> sums_;  // per row parity and channel
  std::array<std::vector<uint8_t>, 3> mixed_;                // one frame row per channel
  std::vector<uint8_t> pad_row_;                             // one row of padding
  std::vector<float> row_;                                   // one frame row of float samples
  int64_t next_ = 0;                                         // the first frame row not yet stored
};

}  // namespace

Result<PictureSize> MakeFrameWith(std::span<const uint8_t> data, const model::ModelInput& in,
                                  std::span<uint8_t> frame, Simd simd) {
  if (in.resize == model::ResizeMode::kCropBox) return LoadInto(data, frame);
  std::optional<FrameMaker> maker;
  PictureSize size;
  Result<> done = DecodeRgbColumns(
      data,
      [&](int64_t w, int64_t h, RgbPick& pick) {
        size = PictureSize{w, h};
        maker.emplace(in, w, h, frame, simd);
        maker->Pick(pick);
      },
      [&](int64_t y, const uint8_t* r, const uint8_t* g, const uint8_t* b) {
        maker->Add(y, r, g, b);
      },
      simd);
  if (maker) maker->Finish();
  if (!done) return std::unexpected(done.error());
  if (!maker) return Fail("Empty JPEG image");
  return size;
}

Result<PictureSize> MakeFrame(std::span<const uint8_t> data, const model::ModelInput& in,
                              std::span<uint8_t> frame) {
  return MakeFrameWith(data, in, frame, DetectSimd());
}

Result<PictureSize> MakeFrameFromRgb(std::span<const uint8_t> rgb, int64_t width, int64_t height,
                                     int64_t stride, const model::ModelInput& in,
                                     std::span<uint8_t> frame) {
  if (in.resize == model::ResizeMode::kCropBox)
    return LoadRgbInto(rgb, width, height, stride, frame);
  if (width <= 0 || height <= 0) return Fail("empty picture");
  FrameMaker maker(in, width, height, frame, DetectSimd());
  RgbPick pick;
  maker.Pick(pick);
  const size_t n = pick.columns.size();
  std::vector<uint8_t> picked(3 * n);
  for (int64_t y = 0; y < height; ++y) {
    if (!pick.rows[static_cast<size_t>(y)]) continue;
    GatherRgbColumns(rgb.data() + y * stride, pick.columns, picked.data(), picked.data() + n,
                     picked.data() + 2 * n);
    maker.Add(y, picked.data(), picked.data() + n, picked.data() + 2 * n);
  }
  maker.Finish();
  return PictureSize{width, height};
}

}  // namespace velt::prep
