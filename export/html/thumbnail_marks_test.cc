#include "export/html/thumbnail_marks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velt::exporter {
namespace {

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(MarksHtmlTest, BoxesPlacedInPercentLeastConfidentFirst) {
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
  const std::vector<ReportBox> boxes = {{0, "animal", 0.9f, 0.1, 0.2, 0.3, 0.4},
                                        {1, "person", 0.6f, 0.1, 0.2, 0.3, 0.4},
                                        {2, "vehicle", 0.5f, 0.1, 0.2, 0.3, 0.4},
                                        {1, "person", 0.4f, 0.5, 0.2, 0.3, 0.4}};
  const std::string html = MarksHtml(boxes, std::nullopt, nullptr);
  EXPECT_EQ(Count(html, "class=\"box\""), 4u);
  EXPECT_EQ(Count(html, "left:10.00%;top:20.00%;width:30.00%;height:40.00%"), 1u);
  EXPECT_EQ(Count(html, "left:calc(10.00% + 2px);top:calc(20.00% + 2px);"
                        "width:calc(30.00% - 4px);height:calc(40.00% - 4px)"),
            1u);
  EXPECT_EQ(Count(html, "left:calc(10.00% + 4px);top:calc(20.00% + 4px);"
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

TEST(PAnimalStripTest, ABarPerFrameTheBestInOrange) {
  ReportClip clip;
  clip.best_frame = 20;
  clip.frames = {0, 10, 20, 30};
  EXPECT_EQ(PAnimalStrip("t", clip, 0.5f), "");  // no p_animal per frame
  clip.frame_p_animal = {0.1f, 0.6f, 0.9f};
  EXPECT_EQ(PAnimalStrip("t", clip, 0.5f), "");  // not one per frame
  clip.frame_p_animal = {0.1f, 0.6f, 0.9f, 0.0f};
  const std::string svg = PAnimalStrip("p_animal of <a>", clip, 0.5f);
  EXPECT_EQ(svg.rfind("<svg class=\"strip\"", 0), 0u) << svg;
  EXPECT_NE(svg.find("<title>p_animal of &lt;a&gt;</title>"), std::string::npos);
  EXPECT_EQ(Count(svg, "<rect "), 4u);
  // 232 units wide, 58 a frame; 28 high above the foot at 30.
  EXPECT_NE(svg.find("<rect x=\"0.5\" y=\"27.2\" width=\"57\" height=\"2.8\" fill=\"#a9aba3\">"
                     "<title>frame 0: 0.10</title>"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("fill=\"#3b7a57\"><title>frame 10: 0.60</title>"), std::string::npos);
  EXPECT_NE(svg.find("<rect x=\"116.5\" y=\"4.8\" width=\"57\" height=\"25.2\" fill=\"#e8730c\">"
                     "<title>frame 20: 0.90</title>"),
            std::string::npos)
      << svg;
  // A frame of 0 still shows as a hairline.
  EXPECT_NE(svg.find("height=\"0.5\" fill=\"#a9aba3\"><title>frame 30: 0.00</title>"),
            std::string::npos);
  EXPECT_NE(svg.find("<line x1=\"0\" y1=\"16\" x2=\"232\" y2=\"16\""), std::string::npos);
  EXPECT_EQ(svg.substr(svg.size() - 6), "</svg>");
}

}  // namespace
}  // namespace velt::exporter
