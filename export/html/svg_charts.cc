// Bar charts as inline SVG.
#include "export/html/svg_charts.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "base/number_text.h"
#include "export/html/html_text.h"
#include "results/time_format.h"

namespace velt::exporter {

namespace {

// The drawing area inside the chart's box, in SVG user units.
constexpr int kWidth = 720, kHeight = 200;
constexpr int kLeft = 44, kRight = 24, kTop = 14, kBottom = 26;
// 720 - 44 - 24 = 652 units wide and, below, 200 - 14 - 26 = 160 high. The chart tests rely on the
// 652 and on the box width of 720.
constexpr int kPlotWidth = kWidth - kLeft - kRight;
constexpr int kPlotHeight = kHeight - kTop - kBottom;
constexpr double kMaxBar = 40;

std::string Number(double v) {
  // Two decimals are finer than a screen pixel at any sensible zoom.
  std::string s = base::FixedText(v, 2);
  while (s.back() == '0') s.pop_back();
  // The zeros go first and the point after them: "57.00" becomes "57" and "2.80" becomes "2.8". In
  // "100.00" the loop stops at the point, so the zeros before it stay.
  if (s.back() == '.') s.pop_back();
  return s;
}

// text is escaped here, so callers pass it raw. anchor goes in as it is and has to be a plain SVG
// keyword.
std::string Text(double x, double y, std::string_view anchor, std::string_view text) {
  return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" text-anchor=\"" +
         std::string(anchor) + "\">" + HtmlEscape(text) + "</text>";
}

// The opening of the chart, its axes and the largest count.
std::string Frame(std::string_view title, int64_t max_count) {
  // The svg element is left open: the caller adds bars and labels and then "</svg>".
  std::string out = "<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                    std::to_string(kWidth) + " " + std::to_string(kHeight) +
                    "\" role=\"img\" aria-label=\"" + HtmlEscape(title) +
                    "\" font-family=\"sans-serif\" font-size=\"12\" fill=\"#333\">";
  out += "<title>" + HtmlEscape(title) + "</title>";
  // y grows downwards in SVG, so the foot of the plot is the larger number, 14 + 160 = 174.
  const int base = kTop + kPlotHeight;
  out += "<line x1=\"" + std::to_string(kLeft) + "\" y1=\"" + std::to_string(base) + "\" x2=\"" +
         std::to_string(kLeft + kPlotWidth) + "\" y2=\"" + std::to_string(base) +
         "\" stroke=\"#888\"/>";
  out += "<line x1=\"" + std::to_string(kLeft) + "\" y1=\"" + std::to_string(kTop) + "\" x2=\"" +
         std::to_string(kLeft) + "\" y2=\"" + std::to_string(base) + "\" stroke=\"#888\"/>";
  out += Text(kLeft - 6, kTop + 10, "end", std::to_string(max_count));
  out += Text(kLeft - 6, base, "end", "0");
  return out;
}

// The bar hangs from its top edge, so y is the foot less the height: a count of 2 with a largest
// of 4 is 80 high and starts at y 94. A max_count of 0 gives height 0 instead of a division by
// zero.
std::string Bar(double x, double width, int64_t count, int64_t max_count, std::string_view tip) {
  const double h =
      max_count > 0 ? static_cast<double>(count) / static_cast<double>(max_count) * kPlotHeight : 0;
  return "<rect x=\"" + Number(x) + "\" y=\"" + Number(kTop + kPlotHeight - h) + "\" width=\"" +
         Number(width) + "\" height=\"" + Number(h) + "\" fill=\"#3b7a57\"><title>" +
         HtmlEscape(tip) + "</title></rect>";
}

}  // namespace

std::string HourChart(std::string_view title, const std::array<int64_t, 24>& counts) {
  const int64_t max_count = *std::max_element(counts.begin(), counts.end());
  std::string out = Frame(title, max_count);
  const double slot = static_cast<double>(kPlotWidth) / 24;
  for (int h = 0; h < 24; ++h) {
    // An hour without counts gets no rect at all, and so no tooltip.
    if (counts[h] == 0) continue;
    const std::string hour = (h < 10 ? "0" : "") + std::to_string(h);
    // Each slot is 652 / 24, about 27.17 units; the bar leaves one unit free on either side.
    out += Bar(kLeft + h * slot + 1, slot - 2, counts[h], max_count,
               hour + ":00-" + hour + ":59: " + std::to_string(counts[h]));
  }
  // 24 is included to label the right end of the axis, which makes five labels.
  for (int h = 0; h <= 24; h += 6) {
    out += Text(kLeft + h * slot, kTop + kPlotHeight + 18, "middle", std::to_string(h) + ":00");
  }
  out += "</svg>";
  return out;
}

std::string DayChart(std::string_view title, const std::vector<DayCount>& days) {
  if (days.empty()) return "";
  // The map adds up repeated days and sorts them, so days may come in any order and the first and
  // last keys are the ends of the axis.
  std::map<std::chrono::sys_days, int64_t> per_day;
  for (const DayCount& d : days) per_day[d.day] += d.count;
  int64_t max_count = 0;
  for (const auto& [day, count] : per_day) max_count = std::max(max_count, count);

  const std::chrono::sys_days first = per_day.begin()->first, last = per_day.rbegin()->first;
  // Both end days count: May 1 to May 3 is 3 slots of 217.33 units, and a single day is 1, so the
  // division below never meets zero.
  const int64_t span = (last - first).count() + 1;
  const double slot = static_cast<double>(kPlotWidth) / static_cast<double>(span);
  // Bars keep a gap while there is room for one, at least a hairline, and
  // at most kMaxBar wide, in the middle of their day's slot.
  const double gap = slot >= 4 ? 1 : 0;
  // A single day has a slot of 652 and would fill it without the upper limit of 40. Over decades a
  // slot shrinks below 0.1 and the lower limit of 0.5 keeps the bar visible, wider than its slot
  // and overlapping its neighbours.
  const double width = std::clamp(slot - 2 * gap, 0.5, kMaxBar);
  std::string out = Frame(title, max_count);
  for (const auto& [day, count] : per_day) {
    const double x = kLeft + static_cast<double>((day - first).count()) * slot + (slot - width) / 2;
    const std::string date = results::FormatDate(std::chrono::sys_seconds(day));
    out += Bar(x, width, count, max_count, date + ": " + std::to_string(count));
  }
  const double base = kTop + kPlotHeight + 18;
  out += Text(kLeft, base, "start", results::FormatDate(std::chrono::sys_seconds(first)));
  // With a single day both labels would show the same date, so only the left one is written.
  if (last != first)
    out +=
        Text(kLeft + kPlotWidth, base, "end", results::FormatDate(std::chrono::sys_seconds(last)));
  out += "</svg>";
  return out;
}

std::string PAnimalStrip(std::string_view title, const std::vector<int64_t>& frames,
                         const std::vector<float>& p_animal, int64_t best_frame, float threshold) {
  const size_t n = p_animal.size();
  // Also keeps n from being zero in the division below, and frames[i] within range in the loop.
  if (n == 0 || frames.size() != n) return "";
  // The strip's own units: a figure's width, and a little room at the top.
  constexpr double kStripWidth = 232, kStripHeight = 30, kStripTop = 2;
  const double slot = kStripWidth / static_cast<double>(n);
  // Here gap is the whole space between two bars, half of it on each side: four frames have slots
  // of 58, and bars 57 wide starting at 0.5.
  const double gap = slot >= 4 ? 1 : 0;
  std::string out = "<svg class=\"strip\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                    Number(kStripWidth) + " " + Number(kStripHeight) +
                    "\" preserveAspectRatio=\"none\" role=\"img\" aria-label=\"" +
                    HtmlEscape(title) + "\"><title>" + HtmlEscape(title) + "</title>";
  const double plot = kStripHeight - kStripTop;
  for (size_t i = 0; i < n; ++i) {
    const float p = p_animal[i];
    // A frame of p_animal 0 still shows, as a hairline.
    const double h = std::max(std::clamp(static_cast<double>(p), 0.0, 1.0) * plot, 0.5);
    // The best frame is orange whatever its p_animal; for the others, a value equal to the
    // threshold counts as reached.
    const char* fill = frames[i] == best_frame ? "#e8730c" : p >= threshold ? "#3b7a57" : "#a9aba3";
    out += "<rect x=\"" + Number(static_cast<double>(i) * slot + gap / 2) + "\" y=\"" +
           Number(kStripHeight - h) + "\" width=\"" + Number(std::max(slot - gap, 0.5)) +
           "\" height=\"" + Number(h) + "\" fill=\"" + fill + "\"><title>frame " +
           std::to_string(frames[i]) + ": " + base::FixedText(p, 2) + "</title></rect>";
  }
  // A threshold of 0.5 lies at 30 - 0.5 * 28 = 16. The clamp keeps the line inside the strip for
  // values outside 0 to 1.
  const std::string y =
      Number(kStripHeight - std::clamp(static_cast<double>(threshold), 0.0, 1.0) * plot);
  // Coming after the bars, the line is painted over them. The strip may be stretched unevenly to
  // its container, and the non-scaling stroke keeps the line's thickness through that.
  out += "<line x1=\"0\" y1=\"" + y + "\" x2=\"" + Number(kStripWidth) + "\" y2=\"" + y +
         "\" stroke=\"#555\" stroke-width=\"1\" stroke-dasharray=\"3 2\" "
         "vector-effect=\"non-scaling-stroke\"/></svg>";
  return out;
}

}  // namespace velt::exporter
