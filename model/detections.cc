// Decoding YOLO-family detector outputs into boxes on the picture. Pure;
// thread-safe.
#include "model/detections.h"

#include <algorithm>
#include <numeric>

namespace velt::model {
namespace {

struct Candidate {
  // Kept to break ties, since std::sort does not preserve the order of equal elements.
  size_t row = 0;
  int category = 0;
  float confidence = 0;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // frame pixels
};

double Overlap(const Candidate& a, const Candidate& b) {
  // Without the floor at 0, boxes apart in both directions would have two negative sides, whose
  // product is a positive intersection.
  const double iw = std::max(
      0.0, static_cast<double>(std::min(a.x2, b.x2)) - static_cast<double>(std::max(a.x1, b.x1)));
  const double ih = std::max(
      0.0, static_cast<double>(std::min(a.y2, b.y2)) - static_cast<double>(std::max(a.y1, b.y1)));
  const double inter = iw * ih;
  const double area_a = (static_cast<double>(a.x2) - a.x1) * (static_cast<double>(a.y2) - a.y1);
  const double area_b = (static_cast<double>(b.x2) - b.x1) * (static_cast<double>(b.y2) - b.y1);
  const double uni = area_a + area_b - inter;
  // Two boxes without area have a union of 0; they count as not overlapping, which avoids dividing
  // by zero.
  return uni > 0 ? inter / uni : 0;
}

// Most confident first, the earlier row first among equals.
bool MoreConfident(const Candidate& a, const Candidate& b) {
  if (a.confidence != b.confidence) return a.confidence > b.confidence;
  return a.row < b.row;
}

}  // namespace

Result<std::vector<Detection>> DecodeDetections(std::span<const float> rows, const ModelOutput& out,
                                                const Placement& placement, int64_t w, int64_t h) {
  const size_t c = out.categories.size();
  const bool v5 = out.kind == OutputKind::kYolov5;
  const size_t width = (v5 ? 5 : 4) + c;
  // Three YOLOv5 categories make 8 floats a box, so 12 floats fail; empty output passes and gives
  // no boxes.
  if (rows.size() % width != 0) {
    return Fail("detector output of " + std::to_string(rows.size()) +
                " floats is not a whole number of " + std::to_string(width) + "-float boxes");
  }
  // n is also the stride of the YOLOv8 layout: with n = 3, element 4 of candidate 1 is rows[13],
  // while in YOLOv5 rows of 8 it is rows[12].
  const size_t n = rows.size() / width;
  // Element k of candidate i.
  auto at = [&](size_t i, size_t k) { return v5 ? rows[i * width + k] : rows[k * n + i]; };
  const size_t first_class = v5 ? 5 : 4;

  std::vector<Candidate> candidates;
  for (size_t i = 0; i < n; ++i) {
    const float objectness = v5 ? at(i, 4) : 1.0f;
    if (v5 && !(objectness > out.min_confidence)) continue;
    int best = 0;
    float best_score = at(i, first_class);
    for (size_t k = 1; k < c; ++k) {
      const float s = at(i, first_class + k);
      if (s > best_score) {
        best_score = s;
        best = static_cast<int>(k);
      }
    }
    const float confidence = v5 ? objectness * best_score : best_score;
    // The negated test also drops a NaN confidence, which would break the strict ordering
    // std::sort requires of MoreConfident.
    if (!(confidence > out.min_confidence)) continue;
    const float cx = at(i, 0), cy = at(i, 1), bw = at(i, 2), bh = at(i, 3);
    candidates.push_back({i, best, confidence, cx - bw / 2, cy - bh / 2, cx + bw / 2, cy + bh / 2});
  }
  std::sort(candidates.begin(), candidates.end(), MoreConfident);

  std::vector<Candidate> kept;
  for (const Candidate& cand : candidates) {
    bool suppressed = false;
    for (const Candidate& k : kept) {
      // Only kept boxes suppress others. If A overlaps B and B overlaps C, but A does not overlap
      // C, then B goes and C stays.
      if (k.category == cand.category && Overlap(k, cand) > out.nms_iou) {
        suppressed = true;
        break;
      }
    }
    if (!suppressed) kept.push_back(cand);
    // Stopping here loses nothing, because the candidates are sorted and the rest rank below those
    // kept. It also bounds the inner loop.
    if (kept.size() == kMaxDetections) break;
  }

  std::vector<Detection> boxes;
  const auto pw = static_cast<double>(w), ph = static_cast<double>(h);
  for (const Candidate& k : kept) {
    // Corners are clipped before the size is taken, so a box over the edge shrinks instead of
    // shifting: frame x from -10 to 30 with offset 0 and gain 0.32 becomes 0 to 93.75. A box
    // wholly in the padding stays in the result with zero width or height.
    auto back_x = [&](float v) {
      return std::clamp((v - static_cast<double>(placement.x)) / placement.gain_x, 0.0, pw);
    };
    auto back_y = [&](float v) {
      return std::clamp((v - static_cast<double>(placement.y)) / placement.gain_y, 0.0, ph);
    };
    const double x1 = back_x(k.x1), x2 = back_x(k.x2), y1 = back_y(k.y1), y2 = back_y(k.y2);
    Detection d;
    d.category = k.category;
    d.confidence = k.confidence;
    d.x = x1 / pw;
    d.y = y1 / ph;
    d.w = (x2 - x1) / pw;
    d.h = (y2 - y1) / ph;
    boxes.push_back(std::move(d));
  }
  return boxes;
}

std::vector<float> DetectorRow(const ScoreMap& map, std::span<const Detection> boxes) {
  std::vector<float> row(map.classes.size(), 0.0f);
  float animal = 0;
  for (const Detection& d : boxes) {
    // A negative entry marks a category that counts as animal. It has no column of its own and
    // only lowers element 0.
    const int to = map.class_of[static_cast<size_t>(d.category)];
    if (to < 0) {
      animal = std::max(animal, d.confidence);
    } else {
      // The maximum lets several categories share one column.
      row[static_cast<size_t>(to)] = std::max(row[static_cast<size_t>(to)], d.confidence);
    }
  }
  // Written after the loop, once the best animal box is known: 0.72 gives 0.28, and no animal box
  // gives 1.
  row[0] = 1.0f - animal;
  return row;
}

}  // namespace velt::model
