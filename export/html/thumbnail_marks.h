// What the HTML report draws over a thumbnail and says under it: a
// detector's boxes with their labels and the picture's count of animals,
// and a video clip's frame and its time (its strip of p_animal is one of
// the charts, svg_charts.h). The
// marks are HTML over the thumbnail, placed in percent of its size, so
// they scale with it wherever it shows and the thumbnail files stay the
// pictures' own. Pure functions; safe to call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt::exporter {

// A box on a picture, as its thumbnail shows it.
struct ReportBox {
  int category = 0;      // index into the detector's categories: picks the box's colour
  std::string label;     // its text: the category's name, or the species a classifier gave it
  float confidence = 0;  // of label
  double x = 0, y = 0, w = 0, h = 0;  // top-left corner and size, normalised to the picture
};

// What the pages show of a video clip.
struct ReportClip {
  int64_t best_frame = -1;            // the frame its thumbnail shows; -1: none classified
  std::optional<double> frame_time;   // that frame's time in the clip (seconds), once decoded
  double duration = 0;                // seconds; 0 when unknown
  std::vector<int64_t> frames;        // the sampled frames' numbers, ascending
  std::vector<float> frame_p_animal;  // their p_animal in the same order; empty when unknown
};

// The style rules of the marks, added to a page's style sheet when a page
// has any.
extern const std::string_view kMarksStyle;

// The colour of boxes of the detector's category (an index): yellow for
// the first (animal), sky blue for the second (person), magenta for the
// third (vehicle), then green, orange and white, over again.
std::string_view BoxColour(int category);

// The marks over one thumbnail (inside its positioned frame): each box as
// an outline in its category's colour, the least confident first (the
// most confident on top; a box on the same place as more confident ones
// 2 pixels further inside for each, so that every outline shows), its label and confidence ("deer 0.93", escaped)
// as its tooltip and in a tag in one of its corners (top-left for the
// first category, bottom-left, top-right, bottom-right for the next, so
// that boxes of two categories around one thing keep both tags); the
// picture's count of animals as "1 animal" / "N animals" in the top-right
// corner when animals is given; and for a clip, "clip" and the time of its
// frame ("clip 3.2 s") in the bottom-left corner. "" when there is nothing
// to mark.
std::string MarksHtml(const std::vector<ReportBox>& boxes, std::optional<int64_t> animals,
                      const ReportClip* clip);

// "frame 32 at 3.2 s of 10.0 s" ("of" left out when the length is
// unknown, "at" when the frame was not decoded), "no frame classified"
// without a best frame.
std::string ClipFrameText(const ReportClip& clip);

}  // namespace velt::exporter
