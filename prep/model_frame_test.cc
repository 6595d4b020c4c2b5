// Tests of model frames: the bilinear taps, padding, layouts and element
// types, CMYK pictures, errors. The filters' values on real pictures are
// checked against numpy by tests/frames/check_frames.py.
#include "prep/model_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "prep/bilinear.h"
#include "prep/picture.h"
#include "prep/prep_internal.h"
#include "testing/test_jpeg.h"

namespace velt::prep {
namespace {

TEST(LinearTaps, HalfPixelCentresClampedAtTheEdges) {
  // Halving: each output sample sits between two source samples.
  EXPECT_EQ(LinearTaps(4, 2, 0, 2),
            (std::vector<LinearTap>{{0, 1, 1024, 1024}, {2, 3, 1024, 1024}}));
  // Doubling: the outermost samples copy the edge.
  EXPECT_EQ(LinearTaps(2, 4, 0, 4),
            (std::vector<LinearTap>{
                {0, 1, 2048, 0}, {0, 1, 1536, 512}, {0, 1, 512, 1536}, {1, 1, 2048, 0}}));
  // Placed one sample in, in an output of five: padding around it.
  EXPECT_EQ(LinearTaps(3, 3, 1, 5),
            (std::vector<LinearTap>{{}, {0, 1, 2048, 0}, {1, 2, 2048, 0}, {2, 2, 2048, 0}, {}}));
  // A centre crop: the output shows resized samples 1 and 2 of 4.
  EXPECT_EQ(LinearTaps(2, 4, -1, 2),
            (std::vector<LinearTap>{{0, 1, 1536, 512}, {0, 1, 512, 1536}}));
}

model::ModelInput InputOf(model::ResizeMode mode, int64_t w, int64_t h) {
  model::ModelInput in;
  in.planes = model::Planes::kRGB;
  in.resize = mode;
  in.width = w;
  in.height = h;
  in.element = model::Element::kFloat32;
  return in;
}

// A w x h file whose every pixel is the same, stored without colour
// transform so that it decodes to exactly those values.
std::vector<uint8_t> Constant(prep::Color color, int w, int h, std::vector<uint8_t> pixel) {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < w * h; ++i) pixels.insert(pixels.end(), pixel.begin(), pixel.end());
  prep::EncodeOptions o;
  o.color = color;
  return testjpeg::EncodeOrFail(o, w, h, pixels);
}

float At(const std::vector<uint8_t>& frame, size_t i) {
  float v;
  std::memcpy(&v, frame.data() + 4 * i, 4);
  return v;
}

TEST(MakeFrame, LetterboxPadsAroundThePictureInEitherLayout) {
  // 200 x 100 in 64 x 64: resized to 64 x 32, rows 16 to 47.
  auto file = Constant(prep::Color::kRGB, 200, 100, {10, 20, 30});
  model::ModelInput in = InputOf(model::ResizeMode::kLetterbox, 64, 64);
  in.scale = 1.0f / 255;
  in.mean = {0.5f, 0.5f, 0.5f};
  std::vector<uint8_t> frame(in.FrameBytes(), 0xab);
  auto size = MakeFrame(file, in, frame);
  ASSERT_TRUE(size) << size.error().message;
  EXPECT_EQ(size->width, 200);
  EXPECT_EQ(size->height, 100);
  const float pad = 114 * in.scale - 0.5f;
  for (int c = 0; c < 3; ++c) {
    const float inside = static_cast<float>(10 * (c + 1)) * in.scale - 0.5f;
    for (int y = 0; y < 64; ++y) {
      const float want = y >= 16 && y < 48 ? inside : pad;
      for (int x = 0; x < 64; ++x) ASSERT_EQ(At(frame, (c * 64 + y) * 64 + x), want) << c << y << x;
    }
  }
  in.layout = model::Layout::kNHWC;
  in.element = model::Element::kUint8;
  in.planes = model::Planes::kRG;
  in.pad = 0;
  frame.assign(in.FrameBytes(), 0xab);
  ASSERT_TRUE(MakeFrame(file, in, frame));
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool inside = y >= 16 && y < 48;
      ASSERT_EQ(frame[(y * 64 + x) * 2], inside ? 10 : 0);
      ASSERT_EQ(frame[(y * 64 + x) * 2 + 1], inside ? 20 : 0);
    }
  }
}

TEST(MakeFrame, CmykPicturesTakeTheirChannelsFromInkAndBlack) {
  // Adobe's files store 255 for no ink: C M Y K = 100 50 0 20 stored inverted.
  auto file = Constant(prep::Color::kCMYK, 40, 30, {155, 205, 255, 235});
  model::ModelInput in = InputOf(model::ResizeMode::kStretch, 8, 8);
  in.element = model::Element::kUint8;
  std::vector<uint8_t> frame(in.FrameBytes());
  ASSERT_TRUE(MakeFrame(file, in, frame));
  const uint8_t want[3] = {CmykChannel(100, 20), CmykChannel(50, 20), CmykChannel(0, 20)};
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 64; ++i) ASSERT_EQ(frame[c * 64 + i], want[c]) << c << " " << i;
  }
}

TEST(MakeFrame, CropBoxIsTheRedGreenFrameAndErrorsAreTheDecoders) {
  prep::EncodeOptions o;
  auto file = testjpeg::PatternJpeg(o, 1000, 600);
  std::vector<uint8_t> want(model::kFrameBytes), got(model::kFrameBytes);
  ASSERT_TRUE(LoadInto(file, want));
  model::ModelInput red_green;
  ASSERT_TRUE(MakeFrame(file, red_green, got));
  EXPECT_EQ(got, want);

  const std::vector<uint8_t> not_jpeg = {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'};
  auto load = LoadInto(not_jpeg, want);
  model::ModelInput in = InputOf(model::ResizeMode::kLetterbox, 32, 32);
  std::vector<uint8_t> frame(in.FrameBytes());
  auto made = MakeFrame(not_jpeg, in, frame);
  ASSERT_FALSE(load);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message, load.error().message);
  file.resize(file.size() / 2);  // damaged data is an error too, not gray rows
  EXPECT_FALSE(MakeFrame(file, in, frame));
}

// Both kernels make the same bytes: every layout and element type, padding
// on either axis, strong and slight downscales (vector windows that fit and
// that do not), upscales, frame widths that are no whole vector, frames
// written past the caches, and frames not aligned to a float.
TEST(MakeFrameWith, KernelsMakeTheSameBytes) {
  if (DetectSimd() != Simd::kAvx2) GTEST_SKIP() << "one kernel on this processor";
  struct Case {
    int w, h;
    model::ResizeMode mode;
    int fw, fh;
    model::Element element;
    model::Layout layout;
    bool normalised;
  };
  using M = model::ResizeMode;
  const auto f32 = model::Element::kFloat32, u8 = model::Element::kUint8;
  const auto nchw = model::Layout::kNCHW, nhwc = model::Layout::kNHWC;
  const std::vector<Case> cases = {
      {1200, 900, M::kLetterbox, 1024, 1024, f32, nchw, false},  // 12.6 MB, streamed
      {500, 1300, M::kLetterbox, 77, 77, f32, nchw, true},       // pads left and right
      {2000, 300, M::kStretch, 61, 45, f32, nchw, false},        // windows wider than a vector
      {37, 23, M::kLetterbox, 130, 131, f32, nchw, true},        // upscaled
      {640, 480, M::kCentreCrop, 224, 224, f32, nchw, true},
      {640, 480, M::kLetterbox, 99, 64, u8, nchw, false},
      {640, 480, M::kLetterbox, 99, 64, f32, nhwc, true},
      {333, 217, M::kStretch, 50, 40, u8, nhwc, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h) + " to " + std::to_string(k.fw) +
                 "x" + std::to_string(k.fh));
    prep::EncodeOptions o;
    const auto file = testjpeg::PatternJpeg(o, k.w, k.h, k.fw);
    model::ModelInput in = InputOf(k.mode, k.fw, k.fh);
    in.element = k.element;
    in.layout = k.layout;
    in.scale = 1.0f / 255;
    if (k.normalised) {
      in.mean = {0.485f, 0.456f, 0.406f};
      in.std = {0.229f, 0.224f, 0.225f};
    }
    // One byte in, so that the frame starts on no float boundary.
    for (size_t shift : {size_t{0}, size_t{1}}) {
      std::vector<uint8_t> plain(in.FrameBytes() + shift, 0x11), vec(in.FrameBytes() + shift, 0x22);
      const auto p = std::span(plain).subspan(shift), v = std::span(vec).subspan(shift);
      ASSERT_TRUE(MakeFrameWith(file, in, p, Simd::kPortable));
      ASSERT_TRUE(MakeFrameWith(file, in, v, Simd::kAvx2));
      EXPECT_TRUE(std::equal(p.begin(), p.end(), v.begin())) << "shift " << shift;
    }
  }
}

// A frame decoded elsewhere (a video clip's) gives the model the frame
// that a JPEG file of the same pixels gives, in every placement, with padded
// rows too.
TEST(MakeFrameFromRgb, EqualsMakeFrameOfTheSamePixels) {
  const int w = 333, h = 217;
  prep::EncodeOptions o;
  o.color = prep::Color::kRGB;
  const auto file = testjpeg::EncodeOrFail(o, w, h, prep::Pattern(w, h, 3, 5));
  Result<Picture> pic = Decode(file);
  ASSERT_TRUE(pic) << pic.error().message;
  ASSERT_EQ(pic->kind, Picture::Kind::kRGB);
  const int64_t stride = 3 * w + 5;
  std::vector<uint8_t> rgb(static_cast<size_t>(stride * h), 0xEE);
  for (int64_t y = 0; y < h; ++y) {
    std::memcpy(rgb.data() + y * stride, pic->plane[0] + y * pic->stride[0], 3 * w);
  }
  for (model::ResizeMode mode : {model::ResizeMode::kLetterbox, model::ResizeMode::kStretch,
                                 model::ResizeMode::kCentreCrop, model::ResizeMode::kCropBox}) {
    SCOPED_TRACE(static_cast<int>(mode));
    model::ModelInput in =
        mode == model::ResizeMode::kCropBox ? model::ModelInput{} : InputOf(mode, 96, 64);
    std::vector<uint8_t> want(in.FrameBytes()), got(in.FrameBytes(), 0x55);
    ASSERT_TRUE(MakeFrame(file, in, want));
    Result<PictureSize> size = MakeFrameFromRgb(rgb, w, h, stride, in, got);
    ASSERT_TRUE(size) << size.error().message;
    EXPECT_EQ(size->width, w);
    EXPECT_EQ(size->height, h);
    EXPECT_TRUE(got == want);
  }
  model::ModelInput in = InputOf(model::ResizeMode::kLetterbox, 32, 32);
  std::vector<uint8_t> frame(in.FrameBytes());
  Result<PictureSize> empty = MakeFrameFromRgb({}, 0, 5, 0, in, frame);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message, "empty picture");
}

}  // namespace
}  // namespace velt::prep
