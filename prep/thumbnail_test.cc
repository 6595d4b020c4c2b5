#include "prep/thumbnail.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "base/os.h"
#include "prep/libjpeg_internal.h"
#include "prep/picture.h"
#include "prep/prep_internal.h"
#include "prep/encode.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"

namespace velt::prep {
namespace {

namespace fs = std::filesystem;
using prep::Color;
using testjpeg::EncodeOrFail;
using prep::EncodeOptions;
using prep::Sampling;
using testjpeg::ScanCount;
using testjpeg::WithDeclaredSize;

// The light of a channel ramp at position t in [0, 1): 0 ... 255.
double Ramp(double t) { return 256.0 * t; }

// A picture whose red rises from left to right, green from top to bottom,
// blue fixed, as the writer takes it for color: R G B for YCbCr and RGB,
// their mean for gray, Adobe's stored CMYK (255 for no ink; 191 stored black
// lets through 191/255 of the light) for CMYK and YCCK.
std::vector<uint8_t> Gradient(Color color, int w, int h) {
  const int n = prep::Components(color);
  std::vector<uint8_t> px(size_t(w) * h * n);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const auto r = static_cast<uint8_t>(Ramp((x + 0.5) / w));
      const auto g = static_cast<uint8_t>(Ramp((y + 0.5) / h));
      uint8_t* p = &px[(size_t(y) * w + x) * n];
      if (n == 1) {
        p[0] = static_cast<uint8_t>((r + g) / 2);
      } else {
        p[0] = r;
        p[1] = g;
        p[2] = 96;
        if (n == 4) p[3] = 191;
      }
    }
  }
  return px;
}

// The luma a thumbnail pixel of a Gradient should have: the ramps at the
// pixel's centre, in the thumbnail's own coordinates.
double GradientLuma(Color color, double tx, double ty) {
  const double r = Ramp(tx), g = Ramp(ty);
  if (color == Color::kGray) return (r + g) / 2;
  const double light = color == Color::kCMYK || color == Color::kYCCK ? 191.0 / 255 : 1.0;
  return light * (0.299 * r + 0.587 * g + 0.114 * 96);
}

// Makes the thumbnail with the standard error stream watched: nothing may
// be printed.
Result<Thumbnail> MakeQuietly(const std::vector<uint8_t>& file) {
  ::testing::internal::CaptureStderr();
  Result<Thumbnail> thumb = MakeThumbnail(file);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  return thumb;
}

TEST(ThumbnailTest, SizeKeepsTheAspect) {
  struct Case {
    int64_t width, height;
    ThumbnailSize want;
  };
  const Case cases[] = {
      {4000, 3000, {320, 240}}, {1920, 1080, {320, 180}}, {1023, 767, {320, 240}},
      {321, 100, {320, 100}},   {641, 1, {320, 1}},       {320, 200, {320, 200}},
      {200, 150, {200, 150}},   {1, 1, {1, 1}},           {3000, 4000, {320, 427}},
      {300, 2000, {144, 960}},  {320, 961, {320, 960}},   {2000, 65500, {29, 960}},
      {100, 2000, {48, 960}},   {1, 65500, {1, 960}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ThumbnailSizeOf(c.width, c.height), c.want) << c.width << " x " << c.height;
  }
}

TEST(ThumbnailTest, ScaleIsTheSmallestThatKeepsThePixels) {
  struct Case {
    int64_t width, height;
    int want;
  };
  const Case cases[] = {
      {4000, 3000, 8}, {2560, 1920, 8}, {2553, 1915, 8},  // ceil(2553 / 8) = 320
      {2552, 1914, 4}, {1920, 1080, 4}, {1279, 959, 4},  {1276, 957, 2}, {640, 480, 2},
      {639, 479, 2},   {638, 478, 1},   {200, 150, 1},   {300, 2000, 2},  // 150 x 1000 holds 144 x 960
  };
  for (const Case& c : cases) {
    const ThumbnailSize size = ThumbnailSizeOf(c.width, c.height);
    EXPECT_EQ(ThumbnailScale(c.width, c.height, size.width, size.height), c.want)
        << c.width << " x " << c.height;
  }
}

// Every layout and scale gives a baseline thumbnail of the right size whose
// pixels are the picture's, in place: the red ramp across, the green one
// down, the colour conversion of each layout.
TEST(ThumbnailTest, PixelsComeFromThePicture) {
  struct Case {
    const char* name;
    Color color;
    std::vector<Sampling> sampling;
    bool progressive;
    int width, height;
    ThumbnailSize want;
  };
  const Case cases[] = {
      {"4:2:0 at 1/8", Color::kYCbCr, {}, false, 2600, 1950, {320, 240}},
      {"4:2:0 at 1/4", Color::kYCbCr, {}, false, 1920, 1080, {320, 180}},
      {"4:2:2 progressive at 1/2",
       Color::kYCbCr,
       {{2, 1}, {1, 1}, {1, 1}},
       true,
       700,
       394,
       {320, 180}},
      {"4:4:4 at full scale", Color::kYCbCr, {{1, 1}, {1, 1}, {1, 1}}, false, 500, 300, {320, 192}},
      {"smaller than a thumbnail", Color::kYCbCr, {}, false, 200, 150, {200, 150}},
      {"tall", Color::kYCbCr, {}, false, 300, 2000, {144, 960}},
      {"gray", Color::kGray, {}, false, 1000, 750, {320, 240}},
      {"RGB", Color::kRGB, {}, false, 640, 480, {320, 240}},
      {"CMYK", Color::kCMYK, {}, false, 640, 480, {320, 240}},
      {"YCCK", Color::kYCCK, {}, true, 1280, 720, {320, 180}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncodeOptions o;
    o.color = c.color;
    o.sampling = c.sampling;
    o.progressive = c.progressive;
    Result<Thumbnail> thumb = MakeQuietly(
        testjpeg::EncodeOrFail(o, c.width, c.height, Gradient(c.color, c.width, c.height)));
    ASSERT_TRUE(thumb) << thumb.error().message;
    EXPECT_EQ(thumb->width, c.want.width);
    EXPECT_EQ(thumb->height, c.want.height);

    Result<Picture> pic = Decode(thumb->jpeg);
    ASSERT_TRUE(pic) << pic.error().message;
    EXPECT_EQ(pic->width, c.want.width);
    EXPECT_EQ(pic->height, c.want.height);
    EXPECT_EQ(pic->kind, c.color == Color::kGray ? Picture::Kind::kGray : Picture::Kind::kYCbCr);
    // Two JPEG encodings and a resample between: a few levels off at most.
    double worst = 0;
    for (int64_t y = 0; y < pic->height; ++y) {
      for (int64_t x = 0; x < pic->width; ++x) {
        const double want = GradientLuma(c.color, (x + 0.5) / pic->width, (y + 0.5) / pic->height);
        worst = std::max(worst, std::abs(pic->plane[0][y * pic->stride[0] + x] - want));
      }
    }
    EXPECT_LT(worst, 8) << "the largest luma difference";
  }
}

// Pixels handed over whole (a video frame) shrink as a decoded picture's do.
TEST(ThumbnailTest, OfPixelsAsOfAPicture) {
  const std::vector<uint8_t> rgb = Gradient(Color::kRGB, 1280, 720);
  Result<Thumbnail> thumb = MakeThumbnailOfPixels(rgb, 1280, 720);
  ASSERT_TRUE(thumb) << thumb.error().message;
  EXPECT_EQ(thumb->width, 320);
  EXPECT_EQ(thumb->height, 180);
  Result<Picture> pic = Decode(thumb->jpeg);
  ASSERT_TRUE(pic) << pic.error().message;
  ASSERT_EQ(pic->width, 320);
  double worst = 0;
  for (int64_t y = 0; y < pic->height; ++y) {
    for (int64_t x = 0; x < pic->width; ++x) {
      const double want =
          GradientLuma(Color::kRGB, (x + 0.5) / pic->width, (y + 0.5) / pic->height);
      worst = std::max(worst, std::abs(pic->plane[0][y * pic->stride[0] + x] - want));
    }
  }
  EXPECT_LT(worst, 8) << "the largest luma difference";
}

// A valid progressive YCbCr 4:4:4 file of `scans` scans (6 ... 192): each
// component's DC coefficient alone, then its 63 AC coefficients split into
// bands, one coefficient per band but the last.
std::vector<uint8_t> WithScans(int scans) {
  constexpr int w = 64, h = 48;
  const std::vector<uint8_t> px = Gradient(Color::kYCbCr, w, h);
  std::vector<jpeg_scan_info> script;
  for (int ci = 0; ci < 3; ++ci) script.push_back({1, {ci}, 0, 0, 0, 0});
  const int bands = scans - 3;
  for (int ci = 0; ci < 3; ++ci) {
    const int mine = bands / 3 + (ci < bands % 3 ? 1 : 0);
    for (int b = 1; b < mine; ++b) script.push_back({1, {ci}, b, b, 0, 0});
    script.push_back({1, {ci}, mine, 63, 0, 0});
  }
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  for (int ci = 0; ci < 3; ++ci) c.comp_info[ci].h_samp_factor = c.comp_info[ci].v_samp_factor = 1;
  c.scan_info = script.data();
  c.num_scans = static_cast<int>(script.size());
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    auto* row = const_cast<JSAMPROW>(px.data() + c.next_scanline * w * 3);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> file(out, out + size);
  std::free(out);
  return file;
}

TEST(ThumbnailTest, ManyScansAreAllowedUpToTheLimit) {
  const std::vector<uint8_t> file = WithScans(kMaxScans);
  ASSERT_EQ(testjpeg::ScanCount(file), kMaxScans);
  Result<Thumbnail> thumb = MakeQuietly(file);
  ASSERT_TRUE(thumb) << thumb.error().message;
  EXPECT_EQ(thumb->width, 64);
}

TEST(ThumbnailTest, BrokenAndHostileFilesAreErrors) {
  const std::vector<uint8_t> good =
      testjpeg::EncodeOrFail({}, 160, 120, Gradient(Color::kYCbCr, 160, 120));
  EncodeOptions progressive;
  progressive.progressive = true;
  const std::vector<uint8_t> prog =
      testjpeg::EncodeOrFail(progressive, 160, 120, Gradient(Color::kYCbCr, 160, 120));
  const std::vector<uint8_t> many = WithScans(kMaxScans + 1);
  ASSERT_EQ(testjpeg::ScanCount(many), kMaxScans + 1);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::string message;
  };
  const Case cases[] = {
      {"empty", {}, "Empty input file"},
      {"not a JPEG", {'G', 'I', 'F', '8', '9', 'a'}, "Not a JPEG file: starts with 0x47 0x49"},
      {"cut in half", {good.begin(), good.begin() + good.size() / 2}, "Premature end of JPEG file"},
      {"progressive cut in half",
       {prog.begin(), prog.begin() + prog.size() / 2},
       "Premature end of JPEG file"},
      // Refused from the header, though 1/8 of it would be small.
      {"declares too many pixels", testjpeg::WithDeclaredSize(good, 20000, 10001),
       "Image too large: 20000 x 10001 pixels (the limit is 200 megapixels)"},
      {"progressive, too many pixels", testjpeg::WithDeclaredSize(prog, 50000, 40000),
       "Image too large: 50000 x 40000 pixels (the limit is 200 megapixels)"},
      {"too many scans", many, "Too many scans in a progressive JPEG (more than 64)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Thumbnail> thumb = MakeQuietly(c.file);
    ASSERT_FALSE(thumb);
    EXPECT_EQ(thumb.error().message, c.message);
  }
}

class UpdateThumbnailTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directories(dir_ / "thumbs");
    source_ = dir_ / "IMG_0001.JPG";
    thumb_ = dir_ / "thumbs" / "IMG_0001.jpg";
  }

  void WriteFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  std::vector<uint8_t> ReadBack(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::set<std::string> Thumbs() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ / "thumbs")) {
      names.insert(e.path().filename().string());
    }
    return names;
  }

  fs::path source_, thumb_;
};

TEST_F(UpdateThumbnailTest, MakesMissingAndStaleThumbnailsOnly) {
  WriteFile(source_, testjpeg::EncodeOrFail({}, 640, 480, Gradient(Color::kYCbCr, 640, 480)));
  Result<ThumbnailFile> made = UpdateThumbnail(source_, thumb_);
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(*made, ThumbnailFile::kMade);
  EXPECT_EQ(Thumbs(), std::set<std::string>{"IMG_0001.jpg"});
  Result<Picture> pic = Decode(ReadBack(thumb_));
  ASSERT_TRUE(pic) << pic.error().message;
  EXPECT_EQ(pic->width, 320);
  EXPECT_EQ(pic->height, 240);

  // A thumbnail no older than its picture is taken as it is, unread.
  const std::vector<uint8_t> marker = {'o', 'l', 'd'};
  WriteFile(thumb_, marker);
  const fs::file_time_type picture_time = fs::last_write_time(source_);
  fs::last_write_time(thumb_, picture_time);
  Result<ThumbnailFile> again = UpdateThumbnail(source_, thumb_);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(*again, ThumbnailFile::kUpToDate);
  EXPECT_EQ(ReadBack(thumb_), marker);

  // One older than its picture is made again.
  fs::last_write_time(thumb_, picture_time - std::chrono::seconds(2));
  Result<ThumbnailFile> stale = UpdateThumbnail(source_, thumb_);
  ASSERT_TRUE(stale) << stale.error().message;
  EXPECT_EQ(*stale, ThumbnailFile::kMade);
  EXPECT_TRUE(Decode(ReadBack(thumb_)));
  EXPECT_EQ(Thumbs(), std::set<std::string>{"IMG_0001.jpg"});
}

// Reuse by content: another picture under the same name and time, or a
// thumbnail that did not come from this picture, is made again.
TEST_F(UpdateThumbnailTest, ByContentReusesOnlyTheSamePicture) {
  const std::vector<uint8_t> first =
      testjpeg::EncodeOrFail({}, 640, 480, Gradient(Color::kYCbCr, 640, 480));
  WriteFile(source_, first);
  const fs::file_time_type picture_time = fs::last_write_time(source_);
  Result<ThumbnailFile> made = UpdateThumbnailByContent(source_, thumb_);
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(*made, ThumbnailFile::kMade);
  const std::vector<uint8_t> thumbnail = ReadBack(thumb_);
  ASSERT_TRUE(Decode(thumbnail));
  Result<ThumbnailFile> again = UpdateThumbnailByContent(source_, thumb_);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(*again, ThumbnailFile::kUpToDate);

  // Another card's picture: same name, same size, same time.
  std::vector<uint8_t> other = first;
  other[other.size() / 2] ^= 1;
  WriteFile(source_, other);
  fs::last_write_time(source_, picture_time);
  Result<ThumbnailFile> changed = UpdateThumbnailByContent(source_, thumb_);
  ASSERT_TRUE(changed) << changed.error().message;
  EXPECT_EQ(*changed, ThumbnailFile::kMade);

  // A file newer than the picture, but not a thumbnail of it.
  WriteFile(thumb_, {'o', 'l', 'd'});
  Result<ThumbnailFile> foreign = UpdateThumbnailByContent(source_, thumb_);
  ASSERT_TRUE(foreign) << foreign.error().message;
  EXPECT_EQ(*foreign, ThumbnailFile::kMade);
  EXPECT_TRUE(Decode(ReadBack(thumb_)));
  EXPECT_EQ(Thumbs(), std::set<std::string>{"IMG_0001.jpg"});
}

// A comment of the caller's own goes in and comes back out; a file
// without one, or none at all, has none.
TEST_F(UpdateThumbnailTest, CommentsRoundTrip) {
  Result<Thumbnail> thumb = MakeThumbnailOfPixels(Gradient(Color::kRGB, 64, 48), 64, 48);
  ASSERT_TRUE(thumb) << thumb.error().message;
  const std::string text = "velt thumbnail of 123 456 0123456789abcdef frame 7";
  ASSERT_TRUE(WriteThumbnail(thumb_, *thumb, text));
  EXPECT_EQ(ThumbnailComment(thumb_), text);
  EXPECT_TRUE(Decode(ReadBack(thumb_)));
  EXPECT_EQ(Thumbs(), std::set<std::string>{"IMG_0001.jpg"});
  WriteFile(thumb_, thumb->jpeg);
  EXPECT_EQ(ThumbnailComment(thumb_), "");
  EXPECT_EQ(ThumbnailComment(dir_ / "none.jpg"), "");
  // The picture's own comment, as UpdateThumbnailByContent writes it.
  WriteFile(source_, testjpeg::EncodeOrFail({}, 640, 480, Gradient(Color::kYCbCr, 640, 480)));
  ASSERT_TRUE(UpdateThumbnailByContent(source_, thumb_));
  const std::vector<uint8_t> bytes = ReadBack(source_);
  EXPECT_EQ(
      ThumbnailComment(thumb_),
      SourceComment(bytes.size(), fs::last_write_time(source_),
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

TEST_F(UpdateThumbnailTest, FailuresLeaveNoFile) {
  const std::vector<uint8_t> good =
      testjpeg::EncodeOrFail({}, 640, 480, Gradient(Color::kYCbCr, 640, 480));
  WriteFile(source_, {good.begin(), good.begin() + good.size() / 2});
  Result<ThumbnailFile> broken = UpdateThumbnail(source_, thumb_);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message, os::PathText(source_) + ": Premature end of JPEG file");
  EXPECT_EQ(Thumbs(), std::set<std::string>{});

  // The error text after the path is the platform's own.
  const fs::path missing = dir_ / "IMG_0002.JPG";
  Result<ThumbnailFile> gone = UpdateThumbnail(missing, dir_ / "thumbs" / "IMG_0002.jpg");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message.rfind("stat " + os::PathText(missing) + ": ", 0), 0u)
      << gone.error().message;
  EXPECT_EQ(Thumbs(), std::set<std::string>{});

  // A folder that is not there: the temporary file cannot be made.
  WriteFile(source_, good);
  Result<ThumbnailFile> nowhere = UpdateThumbnail(source_, dir_ / "none" / "IMG_0001.jpg");
  ASSERT_FALSE(nowhere);
  EXPECT_NE(nowhere.error().message.find(os::PathText(dir_ / "none")), std::string::npos)
      << nowhere.error().message;
}

}  // namespace
}  // namespace velt::prep
