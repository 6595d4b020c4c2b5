// Boxes, counts and clip marks as HTML over thumbnails.
#include "export/html/thumbnail_marks.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>

#include "base/number_text.h"
#include "export/html/html_text.h"

namespace velt::exporter {

const std::string_view kMarksStyle =
    ".shot{position:relative;display:block}"
    ".box{position:absolute;box-sizing:border-box;border:2px solid}"
    ".tag{position:absolute;padding:0 3px;font-size:10px;line-height:13px;color:#111;"
    "white-space:nowrap}.t0{left:0;top:0}.t1{left:0;bottom:0}.t2{right:0;top:0}"
    ".t3{right:0;bottom:0}"
    ".count,.cliptime{position:absolute;background:rgba(0,0,0,.68);color:#fff;font-size:11px;"
    "line-height:15px;padding:0 5px;border-radius:3px}"
    ".count{right:4px;top:4px}.cliptime{left:4px;bottom:4px}"
    ".best .tag,.best .count{display:none}.best .cliptime{font-size:9px;line-height:12px}"
    ".strip{display:block;width:100%;height:30px;margin:4px 0 2px;background:#f4f3ee}";

namespace {

constexpr std::array<std::string_view, 6> kColours = {"#ffd21f", "#33c3ff", "#ff4fd8",
                                                      "#6fe04a", "#ff8a1f", "#ffffff"};

// A normalised coordinate as a percentage of the thumbnail, kept on it.
std::string Percent(double v) { return base::FixedText(std::clamp(v, 0.0, 1.0) * 100, 2) + "%"; }

std::string Seconds(double v) { return base::FixedText(v, 1) + " s"; }

}  // namespace

std::string_view BoxColour(int category) {
  return kColours[static_cast<size_t>(std::max(category, 0)) % kColours.size()];
}

std::string MarksHtml(const std::vector<ReportBox>& boxes, std::optional<int64_t> animals,
                      const ReportClip* clip) {
  // Each box as an element, most confident first; a box on the same
  // place as boxes before it (as a detector gives one thing two
  // categories) is drawn 2 pixels further inside for each, so that every
  // outline shows.
  std::vector<std::string> drawn;
  std::map<std::string, int> at_place;
  for (const ReportBox& b : boxes) {
    const std::string colour(BoxColour(b.category));
    const std::string text = HtmlEscape(b.label) + " " + base::FixedText(b.confidence, 2);
    const std::string left = Percent(b.x), top = Percent(b.y);
    const std::string width = Percent(std::min(b.w, 1 - std::clamp(b.x, 0.0, 1.0)));
    const std::string height = Percent(std::min(b.h, 1 - std::clamp(b.y, 0.0, 1.0)));
    const int inset = 2 * at_place[left + top + width + height]++;
    auto place = [&](const std::string& v, int by) {
      if (inset == 0) return v;
      return "calc(" + v + (by < 0 ? " - " : " + ") + std::to_string(std::abs(by)) + "px)";
    };
    drawn.push_back("<span class=\"box\" style=\"left:" + place(left, inset) +
                    ";top:" + place(top, inset) + ";width:" + place(width, -2 * inset) +
                    ";height:" + place(height, -2 * inset) + ";border-color:" + colour +
                    "\" title=\"" + text + "\"><span class=\"tag t" +
                    std::to_string(std::max(b.category, 0) % 4) +
                    "\" style=\"background:" + colour + "\">" + text + "</span></span>");
  }
  // The least confident first, so that the most confident lies on top.
  std::string out;
  for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) out += *it;
  if (animals) {
    out += "<span class=\"count\">" + std::to_string(*animals) +
           (*animals == 1 ? " animal" : " animals") + "</span>";
  }
  if (clip != nullptr) {
    out += "<span class=\"cliptime\">clip" +
           (clip->frame_time ? " " + Seconds(*clip->frame_time) : std::string()) + "</span>";
  }
  return out;
}

std::string ClipFrameText(const ReportClip& clip) {
  if (clip.best_frame < 0) return "no frame classified";
  std::string text = "frame " + std::to_string(clip.best_frame);
  if (clip.frame_time) text += " at " + Seconds(*clip.frame_time);
  if (clip.duration > 0) text += " of " + Seconds(clip.duration);
  return text;
}

}  // namespace velt::exporter
