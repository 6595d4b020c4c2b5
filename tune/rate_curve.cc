// Linear reading between measured points.
#include "tune/rate_curve.h"

#include <iterator>

namespace velt::tune {

double RateCurve::At(int64_t count) const {
  if (points_.empty()) return 0;
  // The first point at or past count. With 100 at 2 and 180 at 4, a count of 3 lies halfway, f =
  // 0.5, and reads 140.
  auto above = points_.lower_bound(count);
  if (above == points_.end()) return std::prev(above)->second;
  if (above->first == count || above == points_.begin()) return above->second;
  auto below = std::prev(above);
  const double f =
      static_cast<double>(count - below->first) / static_cast<double>(above->first - below->first);
  return below->second + f * (above->second - below->second);
}

}  // namespace velt::tune
