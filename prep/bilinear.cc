// The bilinear taps of one axis. Pure; thread-safe.
#include "prep/bilinear.h"

#include <cmath>

namespace velt::prep {

std::vector<LinearTap> LinearTaps(int64_t src_size, int64_t resized, int64_t offset,
                                  int64_t out_size) {
  std::vector<LinearTap> taps(static_cast<size_t>(out_size));
  const double scale = static_cast<double>(src_size) / static_cast<double>(resized);
  for (int64_t i = 0; i < out_size; ++i) {
    const int64_t u = i - offset;
    if (u < 0 || u >= resized) continue;  // padding
    const double f = (static_cast<double>(u) + 0.5) * scale - 0.5;
    auto s = static_cast<int64_t>(std::floor(f));
    double a = f - static_cast<double>(s);
    if (s < 0) {
      s = 0;
      a = 0;
    }
    if (s >= src_size - 1) {
      s = src_size - 1;
      a = 0;
    }
    LinearTap& t = taps[static_cast<size_t>(i)];
    t.src0 = s;
    t.src1 = s + 1 < src_size ? s + 1 : s;
    t.w1 = static_cast<int32_t>(std::nearbyint(a * kLinearOne));
    t.w0 = kLinearOne - t.w1;
  }
  return taps;
}

}  // namespace velt::prep
