/*
 * Pins the exact HTML that MarksHtml returns and the wording of ClipFrameText. The first test
 * compares the whole string, so a change to attribute order, rounding or escaping breaks it, while
 * the nesting test counts fragments and looks only at where boxes lie. The clip tests fill one
 * clip field by field, so the order of the assignments matters: an expectation relies on what was
 * set before it.
 */
#include "export/html/thumbnail_marks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velt::exporter {
namespace {

// Moves on by one character after a hit, so overlapping matches count too: "aa" is found twice in
// "aaa".
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(MarksHtmlTest, BoxesPlacedInPercentLeastConfidentFirst) {
  // From x 0.9 only 0.1 of the width is left, so 0.3 becomes 10.00%; from y 0.8 the height 0.4
  // becomes 20.00%. Given last, this box comes first in the HTML.
  const std::vector<ReportBox> boxes = {
      {0, "deer <&>", 0.934f, 0.375, 1.0 / 3, 0.1875, 0.25},
      {2, "vehicle", 0.5f, 0.9, 0.8, 0.3, 0.4},  // beyond the picture: kept on it
  };
  const std::string html = MarksHtml(boxes, 1, nullptr);
  EXPECT_EQ(html,
            "<span class=\"box\" style=\"left:90.00%;top:80.00%;width:10.00%;height:20.00%;"
            "border-color:#ff4fd8\" title=\"vehicle 0.50\"><span class=\"tag t2\" "
            "style=\"background:#ff4fd8\">vehicle 0.50</span></span>"
            "<span class=\"box\" style=\"left:37.50%;top:33.33%;width:18.75%;height:25.00%;"
            "border-color:#ffd21f\" title=\"deer &lt;&amp;&gt; 0.93\"><span class=\"tag t0\" "
            "style=\"background:#ffd21f\">deer &lt;&amp;&gt; 0.93</span></span>"
            "<span class=\"count\">1 animal</span>");
}

// Boxes on one place (one thing, two categories) nest, 2 pixels a box.
TEST(MarksHtmlTest, BoxesOnOnePlaceNest) {
  // The first three share all four percentages and get insets of 0, 2 and 4 pixels; the size
  // shrinks by twice the inset, hence 4px and 8px. The fourth starts at x 0.5, a new place, so its
  // percentages stay plain.
  const std::vector<ReportBox> boxes = {{0, "animal", 0.9f, 0.1, 0.2, 0.3, 0.4},
                                        {1, "person", 0.6f, 0.1, 0.2, 0.3, 0.4},
                                        {2, "vehicle", 0.5f, 0.1, 0.2, 0.3, 0.4},
                                        {1, "person", 0.4f, 0.5, 0.2, 0.3, 0.4}};
  const std::string html = MarksHtml(boxes, std::nullopt, nullptr);
  EXPECT_EQ(Count(html, "class=\"box\""), 4u);
  EXPECT_EQ(Count(html, "left:10.00%;top:20.00%;width:30.00%;height:40.00%"), 1u);
  EXPECT_EQ(Count(html,
                  "left:calc(10.00% + 2px);top:calc(20.00% + 2px);"
                  "width:calc(30.00% - 4px);height:calc(40.00% - 4px)"),
            1u);
  EXPECT_EQ(Count(html,
                  "left:calc(10.00% + 4px);top:calc(20.00% + 4px);"
                  "width:calc(30.00% - 8px);height:calc(40.00% - 8px)"),
            1u);
  EXPECT_EQ(Count(html, "left:50.00%;top:20.00%;width:30.00%;height:40.00%"), 1u);
  EXPECT_EQ(html.find("count"), std::string::npos);
}

TEST(MarksHtmlTest, CountsAndClips) {
  EXPECT_EQ(MarksHtml({}, std::nullopt, nullptr), "");
  EXPECT_EQ(MarksHtml({}, 3, nullptr), "<span class=\"count\">3 animals</span>");
  ReportClip clip;
  clip.best_frame = 20;
  EXPECT_EQ(MarksHtml({}, std::nullopt, &clip), "<span class=\"cliptime\">clip</span>");
  clip.frame_time = 2.04;
  EXPECT_EQ(MarksHtml({}, std::nullopt, &clip), "<span class=\"cliptime\">clip 2.0 s</span>");
}

TEST(ClipFrameTextTest, Cases) {
  ReportClip clip;
  EXPECT_EQ(ClipFrameText(clip), "no frame classified");
  clip.best_frame = 32;
  EXPECT_EQ(ClipFrameText(clip), "frame 32");
  clip.duration = 10;
  EXPECT_EQ(ClipFrameText(clip), "frame 32 of 10.0 s");
  clip.frame_time = 3.2;
  EXPECT_EQ(ClipFrameText(clip), "frame 32 at 3.2 s of 10.0 s");
  clip.duration = 0;
  EXPECT_EQ(ClipFrameText(clip), "frame 32 at 3.2 s");
}

}  // namespace
}  // namespace velt::exporter
