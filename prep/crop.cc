// The crop box of a picture and the rounding it uses. Pure functions.
#include <algorithm>
#include <cmath>

#include "prep/prep.h"
#include "prep/prep_internal.h"

namespace velt::prep {

int64_t RoundHalfEven(double v) {
  // v - floor(v) is exact for every double, so the halfway test is exact.
  double whole = std::floor(v);
  double frac = v - whole;
  if (frac > 0.5 || (frac == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  return static_cast<int64_t>(whole);
}

Box CropBox(int64_t w, int64_t h) {
  const double dw = static_cast<double>(w);
  const double dh = static_cast<double>(h);
  // The double nearest to 16/9 - 1/100: pictures at least this wide keep
  // their full height but for the top and bottom margins.
  const double wide = 1591.0 / 900.0;

  int64_t bottom = RoundHalfEven(0.93 * dh);
  double ratio = dw / dh;  // +inf for h = 0 < w, NaN for 0 x 0
  int64_t top;
  if (ratio >= wide) {
    top = RoundHalfEven(dh * 0.035);
  } else {
    int64_t band = RoundHalfEven((9.0 * dw) * 0.0625);
    top = bottom - band;
    if (top <= 0) top = 0;
  }
  return Box{std::min<int64_t>(0, w), std::min(top, bottom), std::max<int64_t>(0, w),
             std::max(top, bottom)};
}

}  // namespace velt::prep
