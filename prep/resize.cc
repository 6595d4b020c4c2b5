// The separable box filter: per-axis coefficients in 22-bit fixed point,
// the general two-pass resampler and its twin for interleaved pixels. Pure
// functions.
#include <algorithm>

#include "prep/prep.h"
#include "prep/prep_internal.h"

namespace velt::prep {
namespace {

constexpr int kFractionBits = 22;
constexpr int64_t kOne = int64_t{1} << kFractionBits;  // 4194304 stands for 1.0
constexpr int64_t kHalf = kOne / 2;                    // rounds half up before the shift

// Visits the window of every output sample of the box filter from src to
// dst samples: visit(i, lo, n, in_box), where the window is source samples
// lo ... lo + n - 1 and in_box(k) tells whether sample lo + k lies in output
// i's box. The order of the double operations is part of the result: where a
// source centre lies on a box edge, rounding decides which side it falls.
template <class Visit>
void ForEachWindow(int64_t src, int64_t dst, Visit visit) {
  const double scale = static_cast<double>(src) / static_cast<double>(dst);
  const double half = 0.5 * scale;
  for (int64_t i = 0; i < dst; ++i) {
    const double c = (static_cast<double>(i) + 0.5) * scale;
    // NOLINTNEXTLINE(bugprone-incorrect-roundings)
    int64_t lo = static_cast<int64_t>((c - half) + 0.5);
    if (lo <= 0) lo = 0;
    // NOLINTNEXTLINE(bugprone-incorrect-roundings)
    int64_t hi = static_cast<int64_t>((c + half) + 0.5);
    if (hi > src) hi = src;
    auto in_box = [&](int64_t k) {
      const double t = ((static_cast<double>(lo + k) - c) + 0.5) / scale;
      return t > -0.5 && t <= 0.5;
    };
    visit(i, lo, std::max<int64_t>(0, hi - lo), in_box);
  }
}

// The rounding below, (x + 0.5) cast to an integer, is the resampler's own
// (it truncates toward zero below 0); lround would move some windows and
// weights, so the checks that prefer it are silenced on these lines.

// The fixed weight of a sample in a box of count samples (raw weight 1).
int32_t FixedWeight(double count) {
  const double f = count != 0 ? 1.0 / count : 1.0;
  // NOLINTNEXTLINE(bugprone-incorrect-roundings)
  return static_cast<int32_t>(f * static_cast<double>(kOne) + 0.5);
}

}  // namespace

Coeffs BoxCoefficients(int64_t src, int64_t dst) {
  Coeffs out;
  if (dst <= 0) return out;
  out.starts.resize(dst);
  out.weights.resize(dst);
  std::vector<uint8_t> in_box;
  ForEachWindow(src, dst, [&](int64_t i, int64_t lo, int64_t n, auto test) {
    in_box.assign(n, 0);
    double count = 0;
    for (int64_t k = 0; k < n; ++k) {
      if (test(k)) {
        in_box[k] = 1;
        count += 1;
      }
    }
    const int32_t w = FixedWeight(count);
    out.weights[i].resize(n);
    for (int64_t k = 0; k < n; ++k) out.weights[i][k] = in_box[k] ? w : 0;
    out.starts[i] = lo;
  });
  return out;
}

std::vector<BoxRun> BoxRuns(int64_t src, int64_t dst) {
  std::vector<BoxRun> out(std::max<int64_t>(0, dst));
  ForEachWindow(src, dst, [&](int64_t i, int64_t lo, int64_t n, auto test) {
    int64_t first = -1, count = 0;
    for (int64_t k = 0; k < n; ++k) {
      if (!test(k)) continue;
      if (first < 0) first = lo + k;
      ++count;
    }
    if (count > 0) {
      out[i] = BoxRun{first, static_cast<int32_t>(count), FixedWeight(static_cast<double>(count))};
    }
  });
  return out;
}

uint8_t Clip8(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }

std::vector<uint8_t> Resize(std::span<const uint8_t> src, int64_t sw, int64_t sh, int64_t dw,
                            int64_t dh) {
  if (dw <= 0 || dh <= 0) return {};
  std::vector<uint8_t> out(dw * dh);
  const Coeffs xc = BoxCoefficients(sw, dw);
  const Coeffs yc = BoxCoefficients(sh, dh);

  // Windows only move forward: the vertical pass reads rows y0 ... y1 - 1.
  const int64_t y0 = yc.starts[0];
  const int64_t y1 = yc.starts[dh - 1] + static_cast<int64_t>(yc.weights[dh - 1].size());
  std::vector<uint8_t> mid(std::max<int64_t>(0, y1 - y0) * dw);
  for (int64_t y = y0; y < y1; ++y) {
    const uint8_t* row = src.data() + y * sw;
    for (int64_t x = 0; x < dw; ++x) {
      int64_t acc = kHalf;
      const std::vector<int32_t>& w = xc.weights[x];
      for (size_t k = 0; k < w.size(); ++k) acc += int64_t{w[k]} * row[xc.starts[x] + k];
      mid[(y - y0) * dw + x] = Clip8(acc >> kFractionBits);
    }
  }
  for (int64_t r = 0; r < dh; ++r) {
    const std::vector<int32_t>& w = yc.weights[r];
    for (int64_t x = 0; x < dw; ++x) {
      int64_t acc = kHalf;
      for (size_t k = 0; k < w.size(); ++k) {
        acc += int64_t{w[k]} * mid[(yc.starts[r] + static_cast<int64_t>(k) - y0) * dw + x];
      }
      out[r * dw + x] = Clip8(acc >> kFractionBits);
    }
  }
  return out;
}

std::vector<uint8_t> ResizeInterleaved(std::span<const uint8_t> src, int64_t sw, int64_t sh,
                                       int channels, int64_t dw, int64_t dh) {
  if (dw <= 0 || dh <= 0) return {};
  const int64_t in_row = sw * channels, out_row = dw * channels;
  std::vector<uint8_t> out(out_row * dh);
  const std::vector<BoxRun> xr = BoxRuns(sw, dw);
  const std::vector<BoxRun> yr = BoxRuns(sh, dh);

  // Each window is one run of equal weights, so w * (sum of the run) is
  // exactly Resize's sum over the window's weights.
  const int64_t y0 = yr[0].first;
  const int64_t y1 = std::max(y0, yr[dh - 1].first + yr[dh - 1].n);
  std::vector<uint8_t> mid((y1 - y0) * out_row);
  for (int64_t y = y0; y < y1; ++y) {
    const uint8_t* row = src.data() + y * in_row;
    uint8_t* dst = mid.data() + (y - y0) * out_row;
    for (int64_t x = 0; x < dw; ++x) {
      const BoxRun& run = xr[x];
      for (int c = 0; c < channels; ++c) {
        uint32_t sum = 0;
        for (int32_t k = 0; k < run.n; ++k) sum += row[(run.first + k) * channels + c];
        dst[x * channels + c] = Clip8((kHalf + int64_t{run.w} * sum) >> kFractionBits);
      }
    }
  }
  std::vector<uint32_t> sums(out_row);
  for (int64_t r = 0; r < dh; ++r) {
    const BoxRun& run = yr[r];
    std::fill(sums.begin(), sums.end(), 0);
    for (int32_t k = 0; k < run.n; ++k) {
      const uint8_t* row = mid.data() + (run.first + k - y0) * out_row;
      for (int64_t i = 0; i < out_row; ++i) sums[i] += row[i];
    }
    uint8_t* dst = out.data() + r * out_row;
    for (int64_t i = 0; i < out_row; ++i) {
      dst[i] = Clip8((kHalf + int64_t{run.w} * sums[i]) >> kFractionBits);
    }
  }
  return out;
}

}  // namespace velt::prep
