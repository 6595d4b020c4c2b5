#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "prep/prep.h"
#include "testing/jpeg_writer.h"

namespace velt::prep {
namespace {

using testjpeg::Color;
using testjpeg::Options;

// A width x height picture whose every pixel is `pixel`.
std::vector<uint8_t> Flat(const Options& o, int width, int height, std::vector<uint8_t> pixel) {
  std::vector<uint8_t> px;
  px.reserve(size_t(width) * height * pixel.size());
  for (int i = 0; i < width * height; ++i) px.insert(px.end(), pixel.begin(), pixel.end());
  auto file = testjpeg::Encode(o, width, height, px);
  if (!file) {
    ADD_FAILURE() << "writer: " << file.error().message;
    return {};
  }
  return *file;
}

// The largest distance of a plane's samples from want.
int MaxDistance(const std::vector<uint8_t>& plane, int want) {
  int d = 0;
  for (uint8_t v : plane) d = std::max(d, std::abs(v - want));
  return d;
}

// Every picture here is at least 910 x 512 inside its crop box, so that no
// output sample falls between source samples (those stay 0).
TEST(LoadBytesTest, FlatPicturesOfEveryKind) {
  struct Case {
    const char* name;
    Color color;
    int width, height;
    std::vector<uint8_t> pixel;
    int red, green, tolerance;
  };
  const Case cases[] = {
      {"gray", Color::kGray, 1920, 1080, {77}, 77, 77, 0},
      // Red and green apart, so a swap shows; JPEG's colour rounding allowed.
      {"YCbCr 4:2:0", Color::kYCbCr, 1920, 1080, {200, 100, 50}, 200, 100, 2},
      {"RGB", Color::kRGB, 1280, 960, {30, 220, 90}, 30, 220, 0},
      // Stored as Adobe does (255 - ink) for C, M, Y, K = 100, 50, 0, 20.
      {"Adobe CMYK", Color::kCMYK, 1000, 750, {155, 205, 255, 235}, 143, 189, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options o;
    o.color = c.color;
    o.quality = 100;
    Result<Planes> p = LoadBytes(Flat(o, c.width, c.height, c.pixel));
    ASSERT_TRUE(p) << p.error().message;
    EXPECT_EQ(p->width, c.width);
    EXPECT_EQ(p->height, c.height);
    ASSERT_EQ(p->red.size(), kPlaneBytes);
    ASSERT_EQ(p->green.size(), kPlaneBytes);
    EXPECT_LE(MaxDistance(p->red, c.red), c.tolerance);
    EXPECT_LE(MaxDistance(p->green, c.green), c.tolerance);
  }
}

TEST(LoadBytesTest, GrayGivesIdenticalPlanes) {
  Options o;
  o.color = Color::kGray;
  const int w = 1280, h = 960;
  auto file = testjpeg::Encode(o, w, h, testjpeg::Pattern(w, h, 1, 3));
  ASSERT_TRUE(file) << file.error().message;
  Result<Planes> p = LoadBytes(*file);
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_EQ(p->red, p->green);
  EXPECT_GT(MaxDistance(p->red, p->red[0]), 20) << "the pattern should not come out flat";
}

// White outside the crop box, black inside: nothing white may reach the
// planes, while one row too many would add about half a white row.
TEST(LoadBytesTest, OnlyTheCropBoxIsSeen) {
  struct Case {
    int width, height;
    int top, bottom;  // the box's rows
  };
  const Case cases[] = {{1920, 1080, 38, 1004}, {1000, 750, 136, 698}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    std::vector<uint8_t> px(size_t(c.width) * c.height, 255);
    std::fill(px.begin() + size_t(c.top) * c.width, px.begin() + size_t(c.bottom) * c.width, 0);
    Options o;
    o.color = Color::kGray;
    o.quality = 100;
    auto file = testjpeg::Encode(o, c.width, c.height, px);
    ASSERT_TRUE(file) << file.error().message;
    Result<Planes> p = LoadBytes(*file);
    ASSERT_TRUE(p) << p.error().message;
    EXPECT_LE(MaxDistance(p->red, 0), 8);
    EXPECT_LE(MaxDistance(p->green, 0), 8);
  }
}

TEST(LoadBytesTest, DecoderErrorPassesUnchanged) {
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Result<Planes> p = LoadBytes(png);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().message, "Not a JPEG file: starts with 0x89 0x50");
}

// The frame LoadInto fills is exactly LoadBytes' planes, red first, and a
// failed call leaves the caller's frame as it was.
TEST(LoadIntoTest, FillsTheFrameAsLoadBytesOrNothing) {
  std::vector<uint8_t> px = testjpeg::Pattern(1200, 800, 3, 5);
  Result<std::vector<uint8_t>> file = testjpeg::Encode(Options{}, 1200, 800, px);
  ASSERT_TRUE(file) << file.error().message;
  Result<Planes> planes = LoadBytes(*file);
  ASSERT_TRUE(planes) << planes.error().message;

  std::vector<uint8_t> frame(kFrameBytes, 7);
  Result<PictureSize> size = LoadInto(*file, frame);
  ASSERT_TRUE(size) << size.error().message;
  EXPECT_EQ(size->width, 1200);
  EXPECT_EQ(size->height, 800);
  EXPECT_TRUE(std::equal(planes->red.begin(), planes->red.end(), frame.begin()));
  EXPECT_TRUE(std::equal(planes->green.begin(), planes->green.end(), frame.begin() + kPlaneBytes));

  std::vector<uint8_t> cut(file->begin(), file->begin() + file->size() / 2);
  std::vector<uint8_t> untouched(kFrameBytes, 7);
  size = LoadInto(cut, untouched);
  ASSERT_FALSE(size);
  EXPECT_EQ(size.error().message, "Premature end of JPEG file");
  EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](uint8_t v) { return v == 7; }));
}

}  // namespace
}  // namespace velt::prep
