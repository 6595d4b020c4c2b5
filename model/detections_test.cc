// Tests of decoding detector outputs: confidences, suppression, the limit
// and the way back to the picture.
#include "model/detections.h"

#include <gtest/gtest.h>

namespace velt::model {
namespace {

const ModelOutput kV5{"", OutputKind::kYolov5, {"animal", "person", "vehicle"}, 0.005f, 0.45f};

// One YOLOv5 row: box centre and size, objectness, three class scores.
std::vector<float> Row(float cx, float cy, float w, float h, float obj, float a, float p, float v) {
  return {cx, cy, w, h, obj, a, p, v};
}

std::vector<float> Join(std::initializer_list<std::vector<float>> rows) {
  std::vector<float> out;
  for (const auto& r : rows) out.insert(out.end(), r.begin(), r.end());
  return out;
}

// The identity placement of a 100 x 100 picture in a 100 x 100 frame.
const Placement kSame{100, 100, 0, 0, 1, 1};

TEST(Detections, ConfidenceCategoryAndSuppression) {
  auto rows = Join({
      Row(50, 50, 20, 20, 0.9f, 0.8f, 0.1f, 0.0f),    // animal 0.72
      Row(52, 50, 20, 20, 0.9f, 0.7f, 0.1f, 0.0f),    // animal 0.63, overlaps the first: gone
      Row(52, 50, 20, 20, 0.9f, 0.1f, 0.6f, 0.0f),    // person 0.54: another category, kept
      Row(20, 20, 10, 10, 0.004f, 1.0f, 0.0f, 0.0f),  // objectness too low
      Row(80, 80, 10, 10, 0.5f, 0.01f, 0.0f, 0.0f),   // 0.005: at the threshold, dropped
      Row(80, 20, 10, 10, 0.5f, 0.0f, 0.2f, 0.2f),    // a tie: the first class, person 0.1
  });
  auto d = DecodeDetections(rows, kV5, kSame, 100, 100);
  ASSERT_TRUE(d) << d.error().message;
  ASSERT_EQ(d->size(), 3u);
  EXPECT_EQ((*d)[0].category, 0);
  EXPECT_EQ((*d)[0].confidence, 0.9f * 0.8f);
  EXPECT_DOUBLE_EQ((*d)[0].x, 0.4);
  EXPECT_DOUBLE_EQ((*d)[0].w, 0.2);
  EXPECT_EQ((*d)[1].category, 1);
  EXPECT_EQ((*d)[1].confidence, 0.9f * 0.6f);
  EXPECT_DOUBLE_EQ((*d)[1].x, 0.42);
  EXPECT_EQ((*d)[2].category, 1);
  EXPECT_EQ((*d)[2].confidence, 0.5f * 0.2f);
}

TEST(Detections, OverlapAtTheLimitIsKept) {
  // Two 10 x 10 boxes, offset so that IoU = 50 / 150 = 1/3.
  ModelOutput out = kV5;
  for (auto [iou, want] : {std::pair{0.34f, 2u}, std::pair{0.33f, 1u}}) {
    out.nms_iou = iou;
    auto d = DecodeDetections(
        Join({Row(50, 50, 10, 10, 1, 0.9f, 0, 0), Row(55, 50, 10, 10, 1, 0.8f, 0, 0)}), out, kSame,
        100, 100);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->size(), want) << iou;
  }
}

TEST(Detections, BoxesAtTheEdgeAreClippedAndMappedBackThroughTheLetterbox) {
  // A 2000 x 1000 picture in a 640 x 640 frame: r = 0.32, 640 x 320 at y 160.
  ModelInput in;
  in.planes = Planes::kRGB;
  in.resize = ResizeMode::kLetterbox;
  in.width = in.height = 640;
  Placement p = PlaceInFrame(in, 2000, 1000);
  ASSERT_EQ(p.y, 160);
  auto d = DecodeDetections(Join({Row(10, 170, 40, 40, 1, 0.9f, 0, 0),     // off the top-left
                                  Row(320, 320, 64, 32, 1, 0, 0, 0.5f)}),  // in the middle
                            kV5, p, 2000, 1000);
  ASSERT_TRUE(d);
  ASSERT_EQ(d->size(), 2u);
  EXPECT_EQ((*d)[0].x, 0);
  EXPECT_EQ((*d)[0].y, 0);
  EXPECT_DOUBLE_EQ((*d)[0].w, 30 / 0.32 / 2000);
  EXPECT_DOUBLE_EQ((*d)[0].h, 30 / 0.32 / 1000);
  EXPECT_EQ((*d)[1].category, 2);
  EXPECT_DOUBLE_EQ((*d)[1].x, 288 / 0.32 / 2000);
  EXPECT_DOUBLE_EQ((*d)[1].y, (304 - 160) / 0.32 / 1000);
  EXPECT_DOUBLE_EQ((*d)[1].w, 64 / 0.32 / 2000);
}

TEST(Detections, Yolov8LayoutIsTransposedWithoutObjectness) {
  ModelOutput v8{"", OutputKind::kYolov8, {"person", "animal"}, 0.25f, 0.45f};
  // Three candidates, each column a box: cx, cy, w, h, person, animal.
  std::vector<float> rows = {
      50,   10,   90,     // cx
      50,   10,   90,     // cy
      20,   8,    10,     // w
      20,   8,    10,     // h
      0.1f, 0.3f, 0.2f,   // person
      0.7f, 0.1f, 0.25f,  // animal: the last at the threshold
  };
  auto d = DecodeDetections(rows, v8, kSame, 100, 100);
  ASSERT_TRUE(d) << d.error().message;
  ASSERT_EQ(d->size(), 2u);
  EXPECT_EQ((*d)[0], (Detection{1, 0.7f, 0.4, 0.4, 0.2, 0.2}));
  EXPECT_EQ((*d)[1].category, 0);
  EXPECT_EQ((*d)[1].confidence, 0.3f);
}

TEST(Detections, NoBoxesTheLimitAndABadLength) {
  auto none = DecodeDetections(std::vector<float>{}, kV5, kSame, 100, 100);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // 400 boxes apart from each other: the 300 most confident are kept.
  std::vector<float> rows;
  for (int i = 0; i < 400; ++i) {
    auto r = Row(static_cast<float>(i % 20) * 5 + 2, static_cast<float>(i / 20) * 5 + 2, 2, 2, 1,
                 0.1f + static_cast<float>(i) / 1000, 0, 0);
    rows.insert(rows.end(), r.begin(), r.end());
  }
  auto d = DecodeDetections(rows, kV5, kSame, 100, 100);
  ASSERT_TRUE(d);
  ASSERT_EQ(d->size(), kMaxDetections);
  EXPECT_EQ(d->front().confidence, 0.1f + 399.0f / 1000);
  EXPECT_EQ(d->back().confidence, 0.1f + 100.0f / 1000);
  auto bad = DecodeDetections(std::vector<float>(12), kV5, kSame, 100, 100);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message,
            "detector output of 12 floats is not a whole number of 8-float boxes");
}

}  // namespace
}  // namespace velt::model
