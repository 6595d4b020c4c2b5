// The bar charts of the HTML report (and a clip's strip of p_animal), as
// inline SVG elements: no script, no
// style sheet, no font or file from outside, so a page shows them offline.
// Pure functions; safe to call from any thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velt::exporter {

// One <svg> element: a bar per hour of the day 0..23 with counts[h] its
// height, the hours 0, 6, 12, 18 and 24 under the axis, the largest count
// beside it, and each bar's count as its tooltip. title names the chart
// for screen readers (escaped here). All counts zero: an empty axis.
std::string HourChart(std::string_view title, const std::array<int64_t, 24>& counts);

struct DayCount {
  std::chrono::sys_days day;
  int64_t count = 0;
};

// One <svg> element: the days from the earliest to the latest of days on
// one axis, a bar for each listed day (its count summed when a day comes
// twice), the first and last date under the axis, the largest count beside
// it, and "YYYY-MM-DD: N" as each bar's tooltip. No days: "" (nothing to
// draw).
std::string DayChart(std::string_view title, const std::vector<DayCount>& days);

// One <svg> element of class "strip", as wide as its container: a bar per
// sampled frame of a clip (frames, ascending, and their p_animal), its
// height the frame's p_animal from 0 to 1 (a hairline at least), the bar
// of best_frame orange and the others green at or above threshold and
// grey below, a dashed line at the threshold, and "frame N: P" as each
// bar's tooltip; "" when p_animal is empty or not one per frame. title
// names the strip for screen readers (escaped here).
std::string PAnimalStrip(std::string_view title, const std::vector<int64_t>& frames,
                         const std::vector<float>& p_animal, int64_t best_frame, float threshold);

}  // namespace velt::exporter
