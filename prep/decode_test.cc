/*
 * Checks JPEG decoding on files that are compressed in memory for each case. The usual test builds
 * a file from encoder options, decodes it through DecodeQuietly, which also fails on anything
 * printed, and compares the result with LibjpegDecode, with fixed colours or with an exact error
 * text. Other tests damage a good file at chosen places first. The band and scan-limit tests call
 * DecodeBands directly to watch how rows are handed out. The thread test calls Decode without the
 * capture, since capturing redirects the standard error stream of the whole process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "prep/picture.h"
#include "prep/prep.h"
#include "prep/encode.h"
#include "testing/test_jpeg.h"

namespace velt::prep {
namespace {

using prep::Color;
using testjpeg::FindMarker;
using prep::EncodeOptions;
using testjpeg::PatternJpeg;
using prep::Sampling;
using testjpeg::ScanCount;
using testjpeg::WithDeclaredSize;

// A picture of flat 16 x 16 patches, each of the given pixel value.
std::vector<uint8_t> Patches(const std::vector<std::vector<uint8_t>>& colours) {
  // The list must not be empty and its entries must be equally long, as n comes from the first
  // one. Two RGB patches give 32 x 16 pixels in 1536 bytes. A 16 x 16 patch fills a whole MCU even
  // with 2 x 2 luma sampling, so no coded block mixes two colours.
  const size_t n = colours[0].size(), w = 16 * colours.size();
  std::vector<uint8_t> px(w * 16 * n);
  for (size_t y = 0; y < 16; ++y) {
    for (size_t x = 0; x < w; ++x) {
      for (size_t c = 0; c < n; ++c) px[(y * w + x) * n + c] = colours[x / 16][c];
    }
  }
  return px;
}

// libjpeg's own decoding, interleaved, each pixel taking the chroma sample
// of its block; the reference for the planes. Valid files only.
struct Pixels {
  int width = 0, height = 0, components = 0;
  std::vector<uint8_t> bytes;
};
Pixels LibjpegDecode(const std::vector<uint8_t>& file, J_COLOR_SPACE out) {
  jpeg_decompress_struct c;
  jpeg_error_mgr err;
  // The standard handler ends the process on a fatal error, which is why a damaged file must not
  // reach this helper.
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, file.data(), file.size());
  jpeg_read_header(&c, TRUE);
  // Reading the header picks a default output space, so the choice has to come after it, and
  // before the start call, which sets up the conversion.
  c.out_color_space = out;
  // Plain replication instead of smoothing gives pixel (x, y) exactly the stored chroma sample at
  // (x / hs, y / vs), the one the plane comparison looks up.
  c.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&c);
  Pixels p{
      static_cast<int>(c.output_width), static_cast<int>(c.output_height), c.output_components, {}};
  const size_t stride = size_t{c.output_width} * c.output_components;
  p.bytes.resize(stride * c.output_height);
  while (c.output_scanline < c.output_height) {
    // The address follows output_scanline, which libjpeg advances with each row it delivers, so
    // the rows land one after the other without padding.
    JSAMPROW row = p.bytes.data() + c.output_scanline * stride;
    jpeg_read_scanlines(&c, &row, 1);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  return p;
}

// Decode with the standard error stream watched: nothing may be printed.
Result<Picture> DecodeQuietly(const std::vector<uint8_t>& file) {
  ::testing::internal::CaptureStderr();
  Result<Picture> pic = Decode(file);
  // Fetching the text also ends the capture. That must happen before the next call of this helper,
  // as gtest allows one capture of the stream at a time.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  return pic;
}

// Every sample of every plane of a gray or YCbCr picture equals libjpeg's
// own decoding of the file.
void ExpectPlanesMatchLibjpeg(const Picture& pic, const std::vector<uint8_t>& file) {
  const bool gray = pic.kind == Picture::Kind::kGray;
  const Pixels ref = LibjpegDecode(file, gray ? JCS_GRAYSCALE : JCS_YCbCr);
  // A fatal check returns from this helper only, not from the calling test. It keeps the loops
  // below from indexing a plane of another size.
  ASSERT_EQ(ref.width, pic.width);
  ASSERT_EQ(ref.height, pic.height);
  size_t wrong = 0;
  for (int c = 0; c < ref.components; ++c) {
    // Luma has one sample per pixel, chroma one per hs x vs pixels. In a 75 x 45 picture at 4:2:0
    // the last pixel (74, 44) reads chroma sample (37, 22).
    const int hs = c == 0 ? 1 : pic.hs, vs = c == 0 ? 1 : pic.vs;
    // Cb and Cr share one stride, because only files with equal chroma factors are decoded as
    // planes; component 2 therefore uses entry 1.
    const int stride = static_cast<int>(pic.stride[c == 2 ? 1 : c]);
    EXPECT_GE(stride, (pic.width + hs - 1) / hs) << "component " << c;
    for (int y = 0; y < ref.height; ++y) {
      for (int x = 0; x < ref.width; ++x) {
        const uint8_t want = ref.bytes[(size_t(y) * ref.width + x) * ref.components + c];
        const uint8_t got = pic.plane[c][size_t(y / vs) * stride + x / hs];
        // The counter rises on mismatches only, since the comparison is evaluated first. Five are
        // reported one by one, and the total is checked after the loops.
        if (got != want && wrong++ < 5) {
          ADD_FAILURE() << "component " << c << " at (" << x << ", " << y << "): " << int(got)
                        << ", libjpeg " << int(want);
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0u);
}

TEST(DecodeTest, StoredPlanesForEverySampling) {
  struct Case {
    const char* name;
    Color color;
    // Horizontal and vertical factors per component; an empty list leaves the encoder's defaults
    // in place.
    std::vector<Sampling> sampling;
    bool progressive;
    int restart;
    Picture::Kind kind;
    // The luma factor divided by the chroma factor, not the factor itself: Y 2x2 with chroma 2x1
    // gives hs 1 and vs 2.
    int hs, vs;
  };
  // The rows cover each route to planes: whole-number factor ratios, both scan orders, restart
  // markers and gray. A lone gray component has nothing to be subsampled against, so even with
  // factors 2x2 its plane keeps one sample per pixel and hs and vs stay 1.
  const Case cases[] = {
      {"4:4:4", Color::kYCbCr, {{1, 1}, {1, 1}, {1, 1}}, false, 0, Picture::Kind::kYCbCr, 1, 1},
      {"4:2:2", Color::kYCbCr, {{2, 1}, {1, 1}, {1, 1}}, false, 0, Picture::Kind::kYCbCr, 2, 1},
      {"4:2:0", Color::kYCbCr, {{2, 2}, {1, 1}, {1, 1}}, false, 0, Picture::Kind::kYCbCr, 2, 2},
      {"4:4:0", Color::kYCbCr, {{1, 2}, {1, 1}, {1, 1}}, false, 0, Picture::Kind::kYCbCr, 1, 2},
      {"4:1:1", Color::kYCbCr, {{4, 1}, {1, 1}, {1, 1}}, false, 0, Picture::Kind::kYCbCr, 4, 1},
      {"4:1:0", Color::kYCbCr, {{4, 2}, {1, 1}, {1, 1}}, false, 0, Picture::Kind::kYCbCr, 4, 2},
      {"Y 2x2, chroma 2x1",
       Color::kYCbCr,
       {{2, 2}, {2, 1}, {2, 1}},
       false,
       0,
       Picture::Kind::kYCbCr,
       1,
       2},
      {"Y 3x1, chroma 1x1",
       Color::kYCbCr,
       {{3, 1}, {1, 1}, {1, 1}},
       false,
       0,
       Picture::Kind::kYCbCr,
       3,
       1},
      {"4:2:0 progressive",
       Color::kYCbCr,
       {{2, 2}, {1, 1}, {1, 1}},
       true,
       0,
       Picture::Kind::kYCbCr,
       2,
       2},
      {"4:2:2 progressive",
       Color::kYCbCr,
       {{2, 1}, {1, 1}, {1, 1}},
       true,
       0,
       Picture::Kind::kYCbCr,
       2,
       1},
      {"4:2:0 restart markers",
       Color::kYCbCr,
       {{2, 2}, {1, 1}, {1, 1}},
       false,
       3,
       Picture::Kind::kYCbCr,
       2,
       2},
      {"4:1:0 progressive, restart markers",
       Color::kYCbCr,
       {{4, 2}, {1, 1}, {1, 1}},
       true,
       2,
       Picture::Kind::kYCbCr,
       4,
       2},
      {"gray", Color::kGray, {}, false, 0, Picture::Kind::kGray, 1, 1},
      {"gray 2x2", Color::kGray, {{2, 2}}, false, 0, Picture::Kind::kGray, 1, 1},
      {"gray progressive", Color::kGray, {}, true, 1, Picture::Kind::kGray, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncodeOptions o;
    o.color = c.color;
    o.sampling = c.sampling;
    o.progressive = c.progressive;
    o.restart_interval = c.restart;
    // Odd sizes leave partial blocks and MCUs at the right and bottom edges.
    const std::vector<uint8_t> file = testjpeg::PatternJpeg(o, 75, 45);
    Result<Picture> pic = DecodeQuietly(file);
    ASSERT_TRUE(pic) << pic.error().message;
    EXPECT_EQ(pic->kind, c.kind);
    EXPECT_EQ(pic->width, 75);
    EXPECT_EQ(pic->height, 45);
    EXPECT_EQ(pic->hs, c.hs);
    EXPECT_EQ(pic->vs, c.vs);
    // At 4:1:0 an MCU is 32 x 16 pixels, so 75 x 45 takes 3 x 3 of them, the luma stride is 96 and
    // the chroma stride 24. The comparison visits picture pixels only, not the padding to the
    // right or below.
    ExpectPlanesMatchLibjpeg(*pic, file);
  }
}

TEST(DecodeTest, OtherLayoutsComeOutAsRgb) {
  struct Case {
    const char* name;
    Color color;
    std::vector<Sampling> sampling;
    bool progressive;
  };
  // The last two rows are YCbCr files that cannot be handed out as planes. In one, luma factor 1
  // is no multiple of chroma factor 2; in the other, Cb and Cr have different factors. Both go
  // through libjpeg's upsampling and colour conversion instead.
  const Case cases[] = {
      {"stored as RGB", Color::kRGB, {}, false},
      {"stored as RGB, progressive", Color::kRGB, {}, true},
      {"chroma finer than luma", Color::kYCbCr, {{1, 1}, {2, 2}, {2, 2}}, false},
      {"Cb and Cr sampled differently", Color::kYCbCr, {{2, 1}, {1, 1}, {2, 1}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncodeOptions o;
    o.color = c.color;
    o.sampling = c.sampling;
    o.progressive = c.progressive;
    const std::vector<uint8_t> file = testjpeg::PatternJpeg(o, 37, 21);
    Result<Picture> pic = DecodeQuietly(file);
    ASSERT_TRUE(pic) << pic.error().message;
    EXPECT_EQ(pic->kind, Picture::Kind::kRGB);
    EXPECT_EQ(pic->width, 37);
    EXPECT_EQ(pic->height, 21);
    // Interleaved rows are packed without padding, 111 bytes each here. The single vector
    // comparison below depends on this, as it reads 111 x 21 bytes in one stretch.
    EXPECT_EQ(pic->stride[0], 37 * 3);
    const Pixels ref = LibjpegDecode(file, JCS_RGB);
    EXPECT_EQ(std::vector<uint8_t>(pic->plane[0], pic->plane[0] + 37 * 3 * 21), ref.bytes);
  }
}

TEST(DecodeTest, FractionalSamplingIsLibjpegsError) {
  EncodeOptions o;
  // Luma factor 3 over chroma factor 2 is no whole ratio, so the decoder cannot take the planes as
  // stored and turns to libjpeg's upsampling, which refuses it.
  o.sampling = {{3, 1}, {2, 1}, {2, 1}};
  std::vector<std::vector<uint8_t>> planes;
  for (int c = 0; c < 3; ++c) {
    // The file is made from ready planes because libjpeg's own downsampling would refuse the same
    // ratio while compressing. Chroma is 30 x 2 / 3 = 20 samples wide and 8 high, so its planes
    // hold 160 samples each.
    const auto size = prep::ComponentSize(o, 30, 8, c);
    planes.emplace_back(size.width * size.height, static_cast<uint8_t>(60 + 40 * c));
  }
  auto file = prep::EncodePlanes(o, 30, 8, planes);
  ASSERT_TRUE(file) << file.error().message;
  Result<Picture> pic = DecodeQuietly(*file);
  ASSERT_FALSE(pic);
  EXPECT_EQ(pic.error().message, "Fractional sampling not implemented yet");
}

// Sample values of flat patches survive quality 100 exactly (or within the
// colour transform's rounding), so the stored convention can be checked.
TEST(DecodeTest, KnownColours) {
  struct Case {
    const char* name;
    Color color;
    // Whether the encoder may write the JFIF and Adobe markers. The Adobe marker is what tells the
    // decoder to invert CMYK samples.
    bool header;
    // The pixel values given to the encoder, one entry per patch; want holds what the decoded
    // picture must show for the same patch.
    std::vector<std::vector<uint8_t>> stored;
    std::vector<std::vector<uint8_t>> want;
    // Largest accepted difference per sample. YCCK needs 2 because its colours are rounded on the
    // way to YCC and again on the way back; the others undergo no colour transform.
    int tolerance;
  };
  const Case cases[] = {
      {"RGB",
       Color::kRGB,
       true,
       {{200, 100, 50}, {0, 255, 128}},
       {{200, 100, 50}, {0, 255, 128}},
       0},
      // Adobe's files store 255 for no ink; the picture holds 0 for no ink.
      {"Adobe CMYK",
       Color::kCMYK,
       true,
       {{155, 205, 255, 235}, {255, 255, 255, 255}, {0, 0, 0, 0}},
       {{100, 50, 0, 20}, {0, 0, 0, 0}, {255, 255, 255, 255}},
       0},
      {"CMYK without Adobe marker",
       Color::kCMYK,
       false,
       {{100, 50, 0, 20}, {0, 0, 0, 0}},
       {{100, 50, 0, 20}, {0, 0, 0, 0}},
       0},
      {"Adobe YCCK",
       Color::kYCCK,
       true,
       {{155, 205, 255, 235}, {255, 255, 255, 255}, {30, 90, 160, 0}},
       {{100, 50, 0, 20}, {0, 0, 0, 0}, {225, 165, 95, 255}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncodeOptions o;
    o.color = c.color;
    o.header = c.header;
    // At quality 100 the quantization steps are all 1. A flat block has a single nonzero
    // coefficient, 8 x (value - 128), such as 576 for 200, which is a whole number and so survives
    // unchanged.
    o.quality = 100;
    const int w = 16 * static_cast<int>(c.stored.size());
    auto file = prep::Encode(o, w, 16, Patches(c.stored));
    ASSERT_TRUE(file) << file.error().message;
    Result<Picture> pic = DecodeQuietly(*file);
    ASSERT_TRUE(pic) << pic.error().message;
    const size_t n = c.want[0].size();
    EXPECT_EQ(pic->kind, n == 3 ? Picture::Kind::kRGB : Picture::Kind::kCMYK);
    ASSERT_EQ(pic->stride[0], static_cast<int64_t>(w * n));
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < w; ++x) {
        for (size_t k = 0; k < n; ++k) {
          const int got = pic->plane[0][y * pic->stride[0] + x * n + k];
          // The column picks the patch: x = 20 lies in patch 1.
          const int want = c.want[x / 16][k];
          // A fatal check stops at the first wrong sample, where a non-fatal one could repeat the
          // failure for each pixel.
          ASSERT_LE(std::abs(got - want), c.tolerance)
              << "pixel (" << x << ", " << y << ") component " << k << ": " << got;
        }
      }
    }
  }
}

// A plain literal turned into a string_view ends at its first zero byte. Text with zeros that
// matter has to come as a std::string built with its length, as in ToleratesWhatCamerasWrite.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(DecodeTest, BrokenFilesAreErrors) {
  EncodeOptions baseline;
  EncodeOptions progressive;
  progressive.progressive = true;
  EncodeOptions restarts;
  restarts.restart_interval = 4;
  // Large enough that the fixed offsets used below, 400 bytes into the scan and 300 before the
  // end, fall inside the coded data.
  const std::vector<uint8_t> good = testjpeg::PatternJpeg(baseline, 160, 120);
  const std::vector<uint8_t> prog = testjpeg::PatternJpeg(progressive, 160, 120);
  const std::vector<uint8_t> rst = testjpeg::PatternJpeg(restarts, 160, 120);

  std::vector<uint8_t> noise(4000);
  uint32_t state = 7;
  // A fixed start value gives the same bytes on every run; the arithmetic wraps at 32 bits and the
  // top byte is kept. The first byte is 0x3d, so the data cannot pass for a JPEG start marker, and
  // the expected message is built from the bytes themselves.
  for (uint8_t& b : noise) b = static_cast<uint8_t>((state = state * 1664525 + 1013904223) >> 24);
  char noise_message[64];
  std::snprintf(noise_message, sizeof noise_message, "Not a JPEG file: starts with 0x%02x 0x%02x",
                noise[0], noise[1]);

  // Bytes of the entropy-coded data turned into a marker that does not belong there.
  std::vector<uint8_t> stray = good;
  const size_t scan = testjpeg::FindMarker(good, 0xDA);
  stray[scan + 400] = 0xFF;
  stray[scan + 401] = 0xC4;
  // A restart marker with the wrong number.
  std::vector<uint8_t> wrong_rst = rst;
  const size_t first_rst = testjpeg::FindMarker(rst, 0xD0);
  ASSERT_LT(first_rst, rst.size());
  // The index points at the 0xFF of the marker, so the number is in the byte after it. RST0
  // becomes RST3 where the decoder is waiting for RST0.
  wrong_rst[first_rst + 1] = 0xD3;
  // A stretch of the scan replaced by one bits (ff 00 is a stuffed ff): no
  // Huffman code is sixteen ones long. libjpeg-turbo checks codes only near
  // the end of the data (its fast path, taken while much data remains, turns
  // an invalid code into a zero without a word), so the stretch is there.
  std::vector<uint8_t> bad_codes = good;
  // Twenty pairs, each read as one byte of ones, make 160 one bits in a row, far more than the
  // longest code needs.
  for (size_t i = good.size() - 300; i < good.size() - 260; i += 2) {
    bad_codes[i] = 0xFF;
    bad_codes[i + 1] = 0;
  }

  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::string message;
  };
  const Case cases[] = {
      {"empty", {}, "Empty input file"},
      {"PNG", Bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0"),
       "Not a JPEG file: starts with 0x89 0x50"},
      {"random bytes", noise, noise_message},
      {"only the start marker", {0xFF, 0xD8}, "Premature end of JPEG file"},
      {"cut in the headers", {good.begin(), good.begin() + scan}, "Premature end of JPEG file"},
      {"baseline cut in half",
       {good.begin(), good.begin() + good.size() / 2},
       "Premature end of JPEG file"},
      {"progressive cut in half",
       {prog.begin(), prog.begin() + prog.size() / 2},
       "Premature end of JPEG file"},
      {"without the end marker", {good.begin(), good.end() - 2}, "Premature end of JPEG file"},
      {"marker inside the data", stray, "Corrupt JPEG data: premature end of data segment"},
      {"wrong restart marker", wrong_rst, "Corrupt JPEG data: found marker 0xd3 instead of RST0"},
      {"undecodable data", bad_codes, "Corrupt JPEG data: bad Huffman code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Picture> pic = DecodeQuietly(c.file);
    // libjpeg reports truncation, stray markers and bad codes only as warnings and would carry on
    // with made-up samples. Here each of them has to end the decoding with the warning's text as
    // the error.
    ASSERT_FALSE(pic);
    EXPECT_EQ(pic.error().message, c.message);
  }
}

TEST(DecodeTest, ToleratesWhatCamerasWrite) {
  EncodeOptions o;
  // Without the JFIF header the first segment directly follows the two-byte start marker, so the
  // check below can expect it at offset 2.
  o.header = false;
  // The length is given explicitly because the text contains zero bytes. The 16 bytes plus the two
  // of the length field make the 0x12 found in the file.
  o.segments = {{0xE1, std::string("Exif\0\0MM\0*\0\0\0\x08\0\0", 16)}, {0xFE, "comment"}};
  const std::vector<uint8_t> file = testjpeg::PatternJpeg(o, 64, 48);
  // The EXIF block comes first, as in camera files.
  ASSERT_GT(file.size(), 10u);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 2, file.begin() + 10),
            Bytes(std::string("\xFF\xE1\0\x12"
                              "Exif",
                              8)));
  Result<Picture> clean = DecodeQuietly(file);
  ASSERT_TRUE(clean) << clean.error().message;

  // Stray bytes between the last scan and the end marker, and data after it.
  std::vector<uint8_t> padded(file.begin(), file.end() - 2);
  // The original end marker was cut off with the last two bytes. Three zeros now stand before a
  // new one, and two letters follow it.
  padded.insert(padded.end(), {0x00, 0x00, 0x00, 0xFF, 0xD9, 'x', 'y'});
  Result<Picture> pic = DecodeQuietly(padded);
  ASSERT_TRUE(pic) << pic.error().message;
  // Comparing the storage covers the padding samples of the planes as well as the visible picture.
  EXPECT_EQ(pic->storage, clean->storage);
}

TEST(DecodeTest, RefusesHugePicturesBeforeDecoding) {
  EncodeOptions baseline;
  EncodeOptions progressive;
  progressive.progressive = true;
  const std::vector<uint8_t> small = testjpeg::PatternJpeg(baseline, 32, 32);
  const std::vector<uint8_t> small_prog = testjpeg::PatternJpeg(progressive, 32, 32);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::string message;
  };
  // 20000 x 10001 is 200,020,000 pixels, just over the limit. 65535 exceeds what libjpeg itself
  // accepts, so its message comes first. 4000 x 3000 is only 12 megapixels and passes, but the
  // scan still holds the data of a 32 x 32 picture and runs out.
  const Case cases[] = {
      {"baseline", testjpeg::WithDeclaredSize(small, 20000, 10001),
       "Image too large: 20000 x 10001 pixels (the limit is 200 megapixels)"},
      {"progressive", testjpeg::WithDeclaredSize(small_prog, 50000, 40000),
       "Image too large: 50000 x 40000 pixels (the limit is 200 megapixels)"},
      {"beyond libjpeg's dimensions", testjpeg::WithDeclaredSize(small, 65535, 65535),
       "Maximum supported image dimension is 65500 pixels"},
      // Within the limit: decoded, until the data ends early.
      {"large but allowed", testjpeg::WithDeclaredSize(small, 4000, 3000),
       "Corrupt JPEG data: premature end of data segment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Picture> pic = DecodeQuietly(c.file);
    ASSERT_FALSE(pic);
    EXPECT_EQ(pic.error().message, c.message);
  }
}

// A crafted progressive file spreads its data over thousands of scans, each
// a pass over the whole picture; beyond the limit the file is refused when
// the next scan starts, before any band is handed out.
TEST(DecodeTest, RefusesFilesOfTooManyScans) {
  struct Case {
    const char* name;
    Color color;
    int scans;
    bool decodes;
  };
  const Case cases[] = {
      {"YCbCr at the limit", Color::kYCbCr, 64, true},
      {"gray at the limit", Color::kGray, 64, true},
      {"YCbCr one beyond", Color::kYCbCr, 65, false},
      {"gray one beyond", Color::kGray, 65, false},
      {"YCbCr of 2001 scans", Color::kYCbCr, 2001, false},
  };
  const std::string refusal = "Too many scans in a progressive JPEG (more than 64)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncodeOptions o;
    o.color = c.color;
    o.progressive = true;
    o.scans = c.scans;
    const std::vector<uint8_t> file = testjpeg::PatternJpeg(o, 96, 64);
    // Makes sure that the encoder really wrote the requested number of scans; otherwise the
    // refusals below would prove nothing.
    ASSERT_EQ(testjpeg::ScanCount(file), c.scans);
    int bands = 0;
    // The sink only counts, so the number shows whether anything was delivered before an error.
    Result<> done = DecodeBands(file, [&](const Picture&, int64_t, int64_t) { ++bands; });
    Result<Planes> planes = LoadBytes(file);
    if (c.decodes) {
      ASSERT_TRUE(done) << done.error().message;
      EXPECT_TRUE(planes) << planes.error().message;
      Result<Picture> pic = DecodeQuietly(file);
      ASSERT_TRUE(pic) << pic.error().message;
      ExpectPlanesMatchLibjpeg(*pic, file);
    } else {
      ASSERT_FALSE(done);
      EXPECT_EQ(done.error().message, refusal);
      // libjpeg reads all scans of a progressive file before it gives out the first row, so a
      // refusal during reading leaves the sink untouched.
      EXPECT_EQ(bands, 0);
      ASSERT_FALSE(planes);
      EXPECT_EQ(planes.error().message, refusal);
    }
  }
}

// Bands arrive top to bottom, one after the other, each a row of MCUs at
// most, and each with the whole picture's size and layout.
TEST(DecodeBandsTest, BandsCoverThePictureInOrder) {
  struct Case {
    const char* name;
    Color color;
    std::vector<Sampling> sampling;
    bool progressive;
    int width, height;
    int band_rows;  // rows of a full band
  };
  // A plane band is 8 rows times the largest vertical factor, hence 16 at 4:2:0. CMYK is asked for
  // in batches of up to 32 rows. The odd heights test the last band: 241 rows are 15 bands of 16
  // and a single row.
  const Case cases[] = {
      {"4:2:0", Color::kYCbCr, {}, false, 320, 241, 16},
      {"4:2:0 progressive", Color::kYCbCr, {}, true, 320, 240, 16},
      {"4:4:4", Color::kYCbCr, {{1, 1}, {1, 1}, {1, 1}}, false, 100, 77, 8},
      {"gray", Color::kGray, {}, false, 400, 200, 8},
      {"Adobe CMYK", Color::kCMYK, {}, false, 160, 150, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncodeOptions o;
    o.color = c.color;
    o.sampling = c.sampling;
    o.progressive = c.progressive;
    int64_t next = 0;
    Result<> done = DecodeBands(testjpeg::PatternJpeg(o, c.width, c.height),
                                [&](const Picture& band, int64_t first, int64_t rows) {
                                  EXPECT_EQ(band.width, c.width);
                                  EXPECT_EQ(band.height, c.height);
                                  EXPECT_EQ(first, next);
                                  // Decode places chroma rows at first / vs, which is exact only
                                  // if a band starts on a multiple of vs.
                                  EXPECT_EQ(first % band.vs, 0);
                                  EXPECT_GE(rows, 1);
                                  EXPECT_LE(rows, c.band_rows);
                                  // The next band must start where this one ended, so a gap, an
                                  // overlap or a swap shows up in the check of first.
                                  next = first + rows;
                                });
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_EQ(next, c.height);
  }
}

TEST(DecodeTest, ThreadsDecodeSideBySide) {
  std::vector<std::vector<uint8_t>> files;
  std::vector<std::vector<uint8_t>> want;
  for (int i = 0; i < 4; ++i) {
    EncodeOptions o;
    // The four files mix baseline and progressive coding, YCbCr and CMYK, with different widths
    // and seeds, so state shared between threads would show up as wrong samples.
    o.color = i == 3 ? Color::kCMYK : Color::kYCbCr;
    o.progressive = i % 2 == 1;
    files.push_back(testjpeg::PatternJpeg(o, 300 + 40 * i, 200, 10 + i));
    Result<Picture> pic = Decode(files.back());
    ASSERT_TRUE(pic) << pic.error().message;
    want.push_back(pic->storage);
  }
  // One counter per thread. No two threads write the same element, so no lock is needed.
  std::vector<int> mismatches(files.size());
  {
    // Leaving this block joins the threads, so the counters are read only after the last of them
    // has finished.
    std::vector<std::jthread> threads;
    for (size_t t = 0; t < files.size(); ++t) {
      // The index is captured by value because the loop changes t while the threads run. The rest
      // is captured by reference and outlives them.
      threads.emplace_back([&, t] {
        for (int round = 0; round < 10; ++round) {
          Result<Picture> pic = Decode(files[t]);
          if (!pic || pic->storage != want[t]) ++mismatches[t];
        }
      });
    }
  }
  EXPECT_EQ(mismatches, std::vector<int>(files.size(), 0));
}

}  // namespace
}  // namespace velt::prep
