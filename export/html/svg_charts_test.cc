/*
 * Checks the charts by searching the SVG text they return, without drawing anything. Count finds
 * how often a piece of markup occurs and BarValues reads one numeric attribute from the bars, so
 * positions and sizes can be compared as numbers. The strip is compared with literal markup
 * instead, which ties those checks to the order of attributes and the way numbers are written.
 */
#include "export/html/svg_charts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velt::exporter {
namespace {

using std::chrono::sys_days;
using namespace std::chrono_literals;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The value of attribute name of every <rect>, in order.
std::vector<double> BarValues(const std::string& svg, const std::string& name) {
  std::vector<double> out;
  for (size_t at = svg.find("<rect "); at != std::string::npos; at = svg.find("<rect ", at + 1)) {
    // The tag ends at the first ">", which holds because the attributes of these bars contain
    // none.
    const std::string tag = svg.substr(at, svg.find('>', at) - at);
    // The leading space makes the whole attribute name match, not the end of a longer one.
    const size_t value = tag.find(" " + name + "=\"");
    if (value == std::string::npos) continue;
    // The 3 covers the space, "=" and the opening quote; stod stops at the closing one.
    out.push_back(std::stod(tag.substr(value + name.size() + 3)));
  }
  return out;
}

TEST(HourChartTest, OneBarPerBusyHourScaledToTheLargest) {
  std::array<int64_t, 24> counts{};
  counts[0] = 2;
  counts[6] = 4;
  counts[23] = 1;
  const std::string svg = HourChart("Events & <visits>", counts);
  EXPECT_TRUE(svg.starts_with("<svg ")) << svg;
  EXPECT_TRUE(svg.ends_with("</svg>"));
  EXPECT_NE(svg.find("aria-label=\"Events &amp; &lt;visits&gt;\""), std::string::npos);
  EXPECT_NE(svg.find("<title>00:00-00:59: 2</title>"), std::string::npos);
  EXPECT_NE(svg.find("<title>06:00-06:59: 4</title>"), std::string::npos);
  EXPECT_NE(svg.find("<title>23:00-23:59: 1</title>"), std::string::npos);
  const std::vector<double> h = BarValues(svg, "height");
  ASSERT_EQ(h.size(), 3u);
  // Counts 2, 4 and 1 give heights 80, 160 and 40, which two decimals write without rounding.
  EXPECT_DOUBLE_EQ(h[1], 2 * h[0]);
  EXPECT_DOUBLE_EQ(h[1], 4 * h[2]);
  // The tooltips also contain ":00", but not right before "</text>", so this finds the axis labels
  // alone.
  EXPECT_EQ(Count(svg, ":00</text>"), 5u);  // 0:00 6:00 12:00 18:00 24:00
  EXPECT_EQ(svg.find("<script"), std::string::npos);
}

TEST(HourChartTest, NoCountsDrawNoBars) {
  const std::string svg = HourChart("none", {});
  EXPECT_EQ(Count(svg, "<rect"), 0u);
  EXPECT_TRUE(svg.ends_with("</svg>"));
}

TEST(DayChartTest, DaysOnOneAxisWithRepeatsSummed) {
  const sys_days d1 = sys_days(2026y / 5 / 1), d3 = sys_days(2026y / 5 / 3);
  // The later day comes first and twice, which tests both sorting and summing: 1 + 2 = 3 for May
  // 3.
  const std::string svg = DayChart("per day", {{d3, 1}, {d1, 2}, {d3, 2}});
  EXPECT_NE(svg.find("<title>2026-05-01: 2</title>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<title>2026-05-03: 3</title>"), std::string::npos);
  EXPECT_EQ(Count(svg, "<rect"), 2u);
  EXPECT_NE(svg.find(">2026-05-01</text>"), std::string::npos);
  EXPECT_NE(svg.find(">2026-05-03</text>"), std::string::npos);
  // The bars stand at their days' places, May 2 a gap between them.
  const std::vector<double> x = BarValues(svg, "x");
  // Both bars have the same width, so their distance is a whole number of slots. The tolerance of
  // 0.02 allows for each x being rounded to two decimals.
  ASSERT_EQ(x.size(), 2u);
  // The plot is 652 units wide: three day slots of 217.33.
  EXPECT_NEAR(x[1] - x[0], 2 * 652.0 / 3, 0.02);
}

TEST(DayChartTest, NothingToDraw) { EXPECT_EQ(DayChart("none", {}), ""); }

TEST(DayChartTest, ALongSpanStaysInsideTheBox) {
  // A camera whose clock jumped years apart: thin bars, none past the box.
  const sys_days a = sys_days(2000y / 1 / 1), b = sys_days(2026y / 5 / 1);
  // Over 9618 days a slot is about 0.07 units, so both bars take the least width of 0.5.
  const std::string svg = DayChart("long", {{a, 1}, {b, 5}});
  const std::vector<double> x = BarValues(svg, "x"), width = BarValues(svg, "width");
  ASSERT_EQ(x.size(), width.size());
  for (size_t i = 0; i < x.size(); ++i) {
    // The limit is the edge of the box, not of the plot at 696: the last bar is wider than its
    // slot and reaches slightly into the right margin.
    EXPECT_LE(x[i] + width[i], 720.0);
    EXPECT_GT(width[i], 0.0);
  }
  EXPECT_EQ(Count(svg, "<rect"), 2u);
}

TEST(PAnimalStripTest, ABarPerFrameTheBestInOrange) {
  const std::vector<int64_t> frames = {0, 10, 20, 30};
  EXPECT_EQ(PAnimalStrip("t", frames, {}, 20, 0.5f), "");                  // no p_animal per frame
  EXPECT_EQ(PAnimalStrip("t", frames, {0.1f, 0.6f, 0.9f}, 20, 0.5f), "");  // not one per frame
  const std::string svg =
      PAnimalStrip("p_animal of <a>", frames, {0.1f, 0.6f, 0.9f, 0.0f}, 20, 0.5f);
  EXPECT_EQ(svg.rfind("<svg class=\"strip\"", 0), 0u) << svg;
  EXPECT_NE(svg.find("<title>p_animal of &lt;a&gt;</title>"), std::string::npos);
  EXPECT_EQ(Count(svg, "<rect "), 4u);
  // 232 units wide, 58 a frame; 28 high above the foot at 30.
  EXPECT_NE(svg.find("<rect x=\"0.5\" y=\"27.2\" width=\"57\" height=\"2.8\" fill=\"#a9aba3\">"
                     "<title>frame 0: 0.10</title>"),
            std::string::npos)
      << svg;
  // Above the threshold but not the best frame, so green.
  EXPECT_NE(svg.find("fill=\"#3b7a57\"><title>frame 10: 0.60</title>"), std::string::npos);
  EXPECT_NE(svg.find("<rect x=\"116.5\" y=\"4.8\" width=\"57\" height=\"25.2\" fill=\"#e8730c\">"
                     "<title>frame 20: 0.90</title>"),
            std::string::npos)
      << svg;
  // A frame of 0 still shows as a hairline.
  EXPECT_NE(svg.find("height=\"0.5\" fill=\"#a9aba3\"><title>frame 30: 0.00</title>"),
            std::string::npos);
  // The threshold of 0.5 is half of the 28 units above the foot: 30 - 14 = 16.
  EXPECT_NE(svg.find("<line x1=\"0\" y1=\"16\" x2=\"232\" y2=\"16\""), std::string::npos);
  EXPECT_EQ(svg.substr(svg.size() - 6), "</svg>");
}

}  // namespace
}  // namespace velt::exporter
