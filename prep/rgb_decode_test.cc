// Tests of the sampled RGB decode: every layout, size and pick against
// libjpeg's own RGB rows (DecodeRgb), with both kernels.
#include "prep/rgb_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "prep/encode.h"
#include "testing/test_jpeg.h"

namespace velt::prep {
namespace {

std::vector<Simd> SimdChoices() {
  std::vector<Simd> out = {Simd::kPortable};
  if (DetectSimd() == Simd::kAvx2) out.push_back(Simd::kAvx2);
  return out;
}

struct Rgb {
  int64_t width = 0, height = 0;
  std::vector<uint8_t> pixels;  // interleaved, row-major
};

Rgb LibjpegRgb(const std::vector<uint8_t>& file) {
  Rgb out;
  Result<> done = DecodeRgb(file, [&](const RgbRows& rows) {
    out.width = rows.width;
    out.height = rows.height;
    for (int64_t k = 0; k < rows.count; ++k) {
      const uint8_t* row = rows.rows + k * rows.stride;
      out.pixels.insert(out.pixels.end(), row, row + 3 * rows.width);
    }
  });
  EXPECT_TRUE(done) << done.error().message;
  return out;
}

// The picks a frame makes: all of it; two neighbours every 2.6 columns
// and two rows of three (a downscale's taps, whole vector windows); every
// fifth column twice and every other row (windows too wide for a vector);
// two neighbours every 0.4 columns, right to left (out of order).
std::vector<RgbPick> Picks(int64_t w, int64_t h) {
  std::vector<RgbPick> picks(4);
  for (int64_t x = 0; x < w; ++x) picks[0].columns.push_back(x);
  picks[0].rows.assign(h, 1);
  for (int64_t x = 0; static_cast<int64_t>(x * 2.6) < w; ++x) {
    const auto s = static_cast<int64_t>(x * 2.6);
    picks[1].columns.push_back(s);
    picks[1].columns.push_back(std::min(s + 1, w - 1));
  }
  for (int64_t y = 0; y < h; ++y) picks[1].rows.push_back(y % 3 != 1);
  for (int64_t x = 0; x < w; x += 5) picks[2].columns.insert(picks[2].columns.end(), 2, x);
  for (int64_t y = 0; y < h; ++y) picks[2].rows.push_back(y % 2);
  for (int64_t x = 0; static_cast<int64_t>(x * 0.4) < w; ++x) {
    const auto s = static_cast<int64_t>(x * 0.4);
    picks[3].columns.push_back(s);
    picks[3].columns.push_back(std::min(s + 1, w - 1));
  }
  std::reverse(picks[3].columns.begin(), picks[3].columns.end());
  picks[3].rows.assign(h, 1);
  return picks;
}

// DecodeRgbColumns gives exactly libjpeg's samples at every pick, each
// picked row once and in order.
void ExpectSamplesOfLibjpeg(const std::vector<uint8_t>& file) {
  const Rgb want = LibjpegRgb(file);
  ASSERT_GT(want.width, 0);
  for (Simd simd : SimdChoices()) {
    const std::vector<RgbPick> picks = Picks(want.width, want.height);
    for (size_t p = 0; p < picks.size(); ++p) {
      SCOPED_TRACE("pick " + std::to_string(p) + " simd " + std::to_string(static_cast<int>(simd)));
      const RgbPick& pick = picks[p];
      const size_t n = pick.columns.size();
      int64_t last_row = -1, rows = 0, wrong = 0;
      Result<> done = DecodeRgbColumns(
          file,
          [&](int64_t w, int64_t h, RgbPick& out) {
            EXPECT_EQ(w, want.width);
            EXPECT_EQ(h, want.height);
            out = pick;
          },
          [&](int64_t y, const uint8_t* r, const uint8_t* g, const uint8_t* b) {
            EXPECT_GT(y, last_row);
            EXPECT_TRUE(pick.rows[y]);
            last_row = y;
            ++rows;
            for (size_t k = 0; k < n; ++k) {
              const uint8_t* px = want.pixels.data() + (y * want.width + pick.columns[k]) * 3;
              if (r[k] != px[0] || g[k] != px[1] || b[k] != px[2]) {
                if (wrong++ < 3) {
                  ADD_FAILURE() << "row " << y << " column " << pick.columns[k] << ": " << +r[k]
                                << " " << +g[k] << " " << +b[k] << ", libjpeg " << +px[0] << " "
                                << +px[1] << " " << +px[2];
                }
              }
            }
          },
          simd);
      ASSERT_TRUE(done) << done.error().message;
      EXPECT_EQ(rows, std::count(pick.rows.begin(), pick.rows.end(), 1));
      EXPECT_EQ(wrong, 0);
    }
  }
}

// Planes of noise over the whole range, as stored: the filters' rounding
// and the conversion's clamping at every sample.
std::vector<uint8_t> NoiseJpeg(const EncodeOptions& o, int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::vector<uint8_t>> planes;
  for (int c = 0; c < Components(o.color); ++c) {
    const PlaneSize size = ComponentSize(o, w, h, c);
    std::vector<uint8_t> plane(size.width * size.height);
    for (uint8_t& v : plane) v = static_cast<uint8_t>(rng());
    planes.push_back(std::move(plane));
  }
  Result<std::vector<uint8_t>> file = EncodePlanes(o, w, h, planes);
  EXPECT_TRUE(file) << file.error().message;
  return file ? *file : std::vector<uint8_t>{};
}

TEST(DecodeRgbColumns, SamplesAreLibjpegsRgbInEveryLayoutAndSize) {
  struct Layout {
    const char* name;
    Color color;
    std::vector<Sampling> sampling;
  };
  const std::vector<Layout> layouts = {
      {"4:2:0", Color::kYCbCr, {{2, 2}, {1, 1}, {1, 1}}},
      {"4:2:2", Color::kYCbCr, {{2, 1}, {1, 1}, {1, 1}}},
      {"4:4:4", Color::kYCbCr, {{1, 1}, {1, 1}, {1, 1}}},
      {"4:4:0", Color::kYCbCr, {{1, 2}, {1, 1}, {1, 1}}},
      {"4:4:4 in 2x1 blocks", Color::kYCbCr, {{2, 1}, {2, 1}, {2, 1}}},
      {"gray", Color::kGray, {}},
      {"gray in 2x2 blocks", Color::kGray, {{2, 2}}},
      // Through libjpeg's rows: other layouts and colours.
      {"4:1:1", Color::kYCbCr, {{4, 1}, {1, 1}, {1, 1}}},
      {"chroma unalike", Color::kYCbCr, {{2, 2}, {1, 1}, {2, 1}}},
      {"RGB", Color::kRGB, {}},
      {"CMYK", Color::kCMYK, {}},
  };
  // Odd and even sizes (a last chroma row of one luma row or two), several
  // bands, the narrowest smoothed chroma (3 columns at widths 5 and 6) and
  // the narrower ones libjpeg repeats instead (4, 1).
  const std::vector<std::pair<int, int>> sizes = {{333, 217}, {101, 66}, {6, 35}, {5, 4},
                                                  {4, 17},    {1, 1},    {40, 2}};
  for (const Layout& layout : layouts) {
    for (auto [w, h] : sizes) {
      EncodeOptions o;
      o.color = layout.color;
      o.sampling = layout.sampling;
      SCOPED_TRACE(std::string(layout.name) + " " + std::to_string(w) + "x" + std::to_string(h));
      ExpectSamplesOfLibjpeg(testjpeg::PatternJpeg(o, w, h, w + h));
      ExpectSamplesOfLibjpeg(NoiseJpeg(o, w, h, w * h));
    }
  }
}

TEST(DecodeRgbColumns, SamplesAreLibjpegsRgbInProgressiveAndRestartFiles) {
  EncodeOptions o;
  o.progressive = true;
  ExpectSamplesOfLibjpeg(testjpeg::PatternJpeg(o, 301, 203, 3));
  o.progressive = false;
  for (int interval : {1, 7}) {
    o.restart_interval = interval;
    SCOPED_TRACE(interval);
    ExpectSamplesOfLibjpeg(testjpeg::PatternJpeg(o, 301, 202, 4));
    o.sampling = {{1, 2}, {1, 1}, {1, 1}};
    ExpectSamplesOfLibjpeg(NoiseJpeg(o, 77, 45, 5));
    o.sampling.clear();
  }
}

TEST(DecodeRgbColumns, ErrorsAreTheDecoders) {
  EncodeOptions o;
  std::vector<uint8_t> file = testjpeg::PatternJpeg(o, 200, 100);
  file.resize(file.size() / 2);
  for (Simd simd : SimdChoices()) {
    Result<> rows = DecodeRgb(file, [](const RgbRows&) {});
    Result<> sampled = DecodeRgbColumns(
        file,
        [](int64_t w, int64_t h, RgbPick& pick) {
          pick.columns = {0, w - 1};
          pick.rows.assign(h, 1);
        },
        [](int64_t, const uint8_t*, const uint8_t*, const uint8_t*) {}, simd);
    ASSERT_FALSE(rows);
    ASSERT_FALSE(sampled);
    EXPECT_EQ(sampled.error().message, rows.error().message);
  }
}

}  // namespace
}  // namespace velt::prep
