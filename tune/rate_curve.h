// A measured rate as a function of a count (readers, sessions): the points
// measured, straight lines between them, flat beyond the last. A value
// type without shared state.
#pragma once

#include <cstdint>
#include <map>

namespace velt::tune {

class RateCurve {
 public:
  // Records the rate measured at count (a later one replaces it).
  void Add(int64_t count, double rate) { points_[count] = rate; }
  bool Empty() const { return points_.empty(); }
  // The rate at count: a measured point, else read off the line between the
  // nearest points on either side, else that of the nearest point; 0 when
  // nothing was measured.
  double At(int64_t count) const;
  // The largest count measured; 0 when nothing was.
  int64_t Last() const { return points_.empty() ? 0 : points_.rbegin()->first; }
  // The same points with every rate times factor.
  RateCurve Scaled(double factor) const {
    RateCurve out;
    for (const auto& [count, rate] : points_) out.Add(count, rate * factor);
    return out;
  }

 private:
  std::map<int64_t, double> points_;
};

}  // namespace velt::tune
