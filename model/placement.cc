// The placement of a picture in a model's frame. Pure; thread-safe.
#include "model/placement.h"

#include <algorithm>
#include <cmath>

namespace velt::model {
namespace {

// Rounds to the nearest whole number, halves to even (the program never
// changes the rounding mode from its default).
int64_t RoundEven(double v) { return static_cast<int64_t>(std::nearbyint(v)); }

}  // namespace

// Computes the resized size first, then the offset from what is left over or cut away, then the
// gains, in one branch for each resize mode. The offset depends on the final size, so clamps must
// come before it. Stretch and crop-box share a branch that leaves the offset at 0.
Placement PlaceInFrame(const ModelInput& in, int64_t w, int64_t h) {
  const int64_t fw = in.width, fh = in.height;
  Placement p;
  switch (in.resize) {
    case ResizeMode::kLetterbox: {
      const double r = std::min(static_cast<double>(fh) / static_cast<double>(h),
                                static_cast<double>(fw) / static_cast<double>(w));
      // A very thin picture would round to no pixels: 1 x 5000 in a 1280 frame has r = 0.256, and
      // the width 0 becomes 1.
      p.resized_w = std::clamp<int64_t>(RoundEven(static_cast<double>(w) * r), 1, fw);
      p.resized_h = std::clamp<int64_t>(RoundEven(static_cast<double>(h) * r), 1, fh);
      const double dw = static_cast<double>(fw - p.resized_w) / 2;
      const double dh = static_cast<double>(fh - p.resized_h) / 2;
      // The padding is a multiple of one half, so taking off 0.1 sends an odd pixel to the far
      // side each time; plain rounding to even would turn 1.5 into 2 but 0.5 into 0.
      p.x = RoundEven(dw - 0.1);
      p.y = RoundEven(dh - 0.1);
      p.gain_x = p.gain_y = r;
      break;
    }
    case ResizeMode::kCentreCrop: {
      const auto s = static_cast<int64_t>(
          std::floor(static_cast<double>(std::min(fw, fh)) / in.crop_fraction));
      if (w <= h) {
        p.resized_w = s;
        p.resized_h = static_cast<int64_t>(static_cast<double>(s) * static_cast<double>(h) /
                                           static_cast<double>(w));
      } else {
        p.resized_h = s;
        p.resized_w = static_cast<int64_t>(static_cast<double>(s) * static_cast<double>(w) /
                                           static_cast<double>(h));
      }
      // In a frame that is not square the shorter side alone may not fill it: a square picture at
      // s = 256 leaves a 448 side short, so that side is raised.
      p.resized_w = std::max(p.resized_w, fw);
      p.resized_h = std::max(p.resized_h, fh);
      p.x = -RoundEven(static_cast<double>(p.resized_w - fw) / 2);
      p.y = -RoundEven(static_cast<double>(p.resized_h - fh) / 2);
      p.gain_x = static_cast<double>(p.resized_w) / static_cast<double>(w);
      p.gain_y = static_cast<double>(p.resized_h) / static_cast<double>(h);
      break;
    }
    case ResizeMode::kStretch:
    case ResizeMode::kCropBox:
      p.resized_w = fw;
      p.resized_h = fh;
      p.gain_x = static_cast<double>(fw) / static_cast<double>(w);
      p.gain_y = static_cast<double>(fh) / static_cast<double>(h);
      break;
  }
  return p;
}

}  // namespace velt::model
