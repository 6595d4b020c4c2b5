#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "prep/picture.h"
#include "prep/prep.h"
#include "prep/prep_internal.h"
#include "prep/encode.h"
#include "testing/test_jpeg.h"

namespace velt::prep {
namespace {

using prep::Color;
using prep::EncodeOptions;

// A width x height picture whose every pixel is `pixel`.
std::vector<uint8_t> Flat(const EncodeOptions& o, int width, int height,
                          std::vector<uint8_t> pixel) {
  std::vector<uint8_t> px;
  px.reserve(size_t(width) * height * pixel.size());
  for (int i = 0; i < width * height; ++i) px.insert(px.end(), pixel.begin(), pixel.end());
  return testjpeg::EncodeOrFail(o, width, height, px);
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
    EncodeOptions o;
    o.color = c.color;
    o.quality = 100;
    Result<Planes> p = LoadBytes(Flat(o, c.width, c.height, c.pixel));
    ASSERT_TRUE(p) << p.error().message;
    EXPECT_EQ(p->width, c.width);
    EXPECT_EQ(p->height, c.height);
    ASSERT_EQ(p->red.size(), model::kPlaneBytes);
    ASSERT_EQ(p->green.size(), model::kPlaneBytes);
    EXPECT_LE(MaxDistance(p->red, c.red), c.tolerance);
    EXPECT_LE(MaxDistance(p->green, c.green), c.tolerance);
  }
}

TEST(LoadBytesTest, GrayGivesIdenticalPlanes) {
  EncodeOptions o;
  o.color = Color::kGray;
  const int w = 1280, h = 960;
  auto file = prep::Encode(o, w, h, prep::Pattern(w, h, 1, 3));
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
    EncodeOptions o;
    o.color = Color::kGray;
    o.quality = 100;
    auto file = prep::Encode(o, c.width, c.height, px);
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

// The frame LoadInto fills is exactly LoadBytes' planes, red first; a
// failed call says why.
TEST(LoadIntoTest, FillsTheFrameAsLoadBytes) {
  std::vector<uint8_t> px = prep::Pattern(1200, 800, 3, 5);
  Result<std::vector<uint8_t>> file = prep::Encode(EncodeOptions{}, 1200, 800, px);
  ASSERT_TRUE(file) << file.error().message;
  Result<Planes> planes = LoadBytes(*file);
  ASSERT_TRUE(planes) << planes.error().message;

  std::vector<uint8_t> frame(model::kFrameBytes, 7);
  Result<PictureSize> size = LoadInto(*file, frame);
  ASSERT_TRUE(size) << size.error().message;
  EXPECT_EQ(size->width, 1200);
  EXPECT_EQ(size->height, 800);
  EXPECT_TRUE(std::equal(planes->red.begin(), planes->red.end(), frame.begin()));
  EXPECT_TRUE(
      std::equal(planes->green.begin(), planes->green.end(), frame.begin() + model::kPlaneBytes));

  std::vector<uint8_t> cut(file->begin(), file->begin() + file->size() / 2);
  size = LoadInto(cut, frame);
  ASSERT_FALSE(size);
  EXPECT_EQ(size.error().message, "Premature end of JPEG file");
}

// LoadBytes resamples the rows as they are decoded; the planes are those of
// the whole decoded picture resampled at once, for every layout, with band
// edges, the crop box's edges and the last partial band in between.
TEST(LoadBytesTest, EqualsTheWholePictureResampled) {
  struct Case {
    const char* name;
    Color color;
    std::vector<prep::Sampling> sampling;
    bool progressive;
    int width, height;
  };
  const Case cases[] = {
      {"4:2:0", Color::kYCbCr, {}, false, 1920, 1080},
      {"4:2:0 odd size", Color::kYCbCr, {}, false, 1001, 757},
      {"4:2:0 progressive", Color::kYCbCr, {}, true, 1280, 960},
      {"4:2:2", Color::kYCbCr, {{2, 1}, {1, 1}, {1, 1}}, false, 999, 601},
      {"4:4:4", Color::kYCbCr, {{1, 1}, {1, 1}, {1, 1}}, false, 1000, 750},
      {"4:4:0", Color::kYCbCr, {{1, 2}, {1, 1}, {1, 1}}, false, 1000, 750},
      {"4:1:1", Color::kYCbCr, {{4, 1}, {1, 1}, {1, 1}}, false, 1000, 750},
      {"gray", Color::kGray, {}, false, 1000, 750},
      {"smaller than the frame", Color::kYCbCr, {}, false, 333, 217},
      {"tall", Color::kYCbCr, {}, false, 300, 2000},
      {"RGB", Color::kRGB, {}, false, 700, 500},
      {"Adobe CMYK", Color::kCMYK, {}, false, 700, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncodeOptions o;
    o.color = c.color;
    o.sampling = c.sampling;
    o.progressive = c.progressive;
    const int n = prep::Components(c.color);
    Result<std::vector<uint8_t>> file =
        prep::Encode(o, c.width, c.height, prep::Pattern(c.width, c.height, n, 11));
    ASSERT_TRUE(file) << file.error().message;
    Result<Picture> pic = Decode(*file);
    ASSERT_TRUE(pic) << pic.error().message;
    std::vector<uint8_t> red(model::kPlaneBytes), green(model::kPlaneBytes);
    ResizePlanes(*pic, CropBox(c.width, c.height), red.data(), green.data());

    Result<Planes> p = LoadBytes(*file);
    ASSERT_TRUE(p) << p.error().message;
    EXPECT_EQ(p->width, c.width);
    EXPECT_EQ(p->height, c.height);
    EXPECT_TRUE(p->red == red);
    EXPECT_TRUE(p->green == green);
  }
}

// A picture decoded elsewhere (a video frame) gives the frame that a JPEG
// file of the same pixels gives, with padded rows too.
TEST(LoadRgbIntoTest, EqualsTheJpegOfThePixels) {
  for (const auto& [width, height] : {std::pair{1280, 720}, std::pair{333, 217}}) {
    SCOPED_TRACE(width);
    EncodeOptions o;
    o.color = Color::kRGB;
    Result<std::vector<uint8_t>> file =
        prep::Encode(o, width, height, prep::Pattern(width, height, 3, 5));
    ASSERT_TRUE(file) << file.error().message;
    Result<Picture> pic = Decode(*file);
    ASSERT_TRUE(pic) << pic.error().message;
    ASSERT_EQ(pic->kind, Picture::Kind::kRGB);
    std::vector<uint8_t> want(model::kFrameBytes);
    ASSERT_TRUE(LoadInto(*file, want));

    const int64_t stride = 3 * int64_t{width} + 7;
    std::vector<uint8_t> rgb(static_cast<size_t>(stride * height), 0xEE);
    for (int64_t y = 0; y < height; ++y) {
      std::copy_n(pic->plane[0] + y * pic->stride[0], 3 * width, rgb.begin() + y * stride);
    }
    std::vector<uint8_t> frame(model::kFrameBytes);
    Result<PictureSize> size = LoadRgbInto(rgb, width, height, stride, frame);
    ASSERT_TRUE(size) << size.error().message;
    EXPECT_EQ(size->width, width);
    EXPECT_EQ(size->height, height);
    EXPECT_TRUE(frame == want);
  }
  std::vector<uint8_t> frame(model::kFrameBytes);
  Result<PictureSize> empty = LoadRgbInto({}, 0, 10, 0, frame);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message, "empty picture");
}

// Damage below the crop box is an error as much as damage inside it: a file
// cut short is never classified as if whole.
TEST(LoadBytesTest, DamageBelowTheCropBoxIsAnErrorToo) {
  Result<std::vector<uint8_t>> file =
      prep::Encode(EncodeOptions{}, 320, 240, prep::Pattern(320, 240, 3, 2));
  ASSERT_TRUE(file) << file.error().message;
  const std::vector<uint8_t> last_rows_cut(file->begin(), file->end() - file->size() / 50);
  Result<Planes> p = LoadBytes(last_rows_cut);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().message, "Premature end of JPEG file");
}

}  // namespace
}  // namespace velt::prep
