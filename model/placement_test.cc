// Tests of where a picture lands in a model's frame.
#include "model/placement.h"

#include <gtest/gtest.h>

namespace velt::model {
namespace {

ModelInput Frame(ResizeMode mode, int64_t w, int64_t h) {
  ModelInput in;
  in.planes = Planes::kRGB;
  in.resize = mode;
  in.width = w;
  in.height = h;
  return in;
}

TEST(Placement, Letterbox) {
  struct {
    int64_t w, h;
    int64_t rw, rh, x, y;
  } cases[] = {
      {4000, 3000, 1280, 960, 0, 160},
      {1920, 1080, 1280, 720, 0, 280},
      {640, 480, 1280, 960, 0, 160},   // scaled up
      {1000, 333, 1280, 426, 0, 427},  // 426.24 rounds down; dh 427 exactly
      {1001, 1000, 1280, 1279, 0, 0},  // half a pixel of padding: round(0.4) on top
      {1000, 1001, 1279, 1280, 0, 0},
      {300, 900, 427, 1280, 426, 0},  // tall: 426.67 rounds up; dw 426.5 gives 426
      {1, 1, 1280, 1280, 0, 0},
  };
  for (const auto& c : cases) {
    Placement p = PlaceInFrame(Frame(ResizeMode::kLetterbox, 1280, 1280), c.w, c.h);
    EXPECT_EQ(p.resized_w, c.rw) << c.w << "x" << c.h;
    EXPECT_EQ(p.resized_h, c.rh) << c.w << "x" << c.h;
    EXPECT_EQ(p.x, c.x) << c.w << "x" << c.h;
    EXPECT_EQ(p.y, c.y) << c.w << "x" << c.h;
    const double r = std::min(1280.0 / c.w, 1280.0 / c.h);
    EXPECT_EQ(p.gain_x, r);
    EXPECT_EQ(p.gain_y, r);
  }
}

TEST(Placement, CentreCropAndStretch) {
  ModelInput in = Frame(ResizeMode::kCentreCrop, 224, 224);
  Placement p = PlaceInFrame(in, 640, 480);
  EXPECT_EQ(p.resized_w, 341);  // floor(256 * 640 / 480)
  EXPECT_EQ(p.resized_h, 256);  // floor(224 / 0.875)
  EXPECT_EQ(p.x, -58);          // round(58.5) to even
  EXPECT_EQ(p.y, -16);
  EXPECT_EQ(p.gain_x, 341.0 / 640);
  in.crop_fraction = 1;
  p = PlaceInFrame(in, 300, 900);
  EXPECT_EQ(p.resized_w, 224);
  EXPECT_EQ(p.resized_h, 672);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, -224);

  p = PlaceInFrame(Frame(ResizeMode::kStretch, 480, 480), 4000, 3000);
  EXPECT_EQ(p.resized_w, 480);
  EXPECT_EQ(p.resized_h, 480);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.gain_x, 0.12);
  EXPECT_EQ(p.gain_y, 0.16);
}

}  // namespace
}  // namespace velt::model
