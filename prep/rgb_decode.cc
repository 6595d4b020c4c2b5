// The JPEG decoder's RGB output, a batch of rows at a time. Each call has
// its own decoder state; nothing is printed.
#include "prep/rgb_decode.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include "prep/libjpeg_internal.h"
#include "prep/prep_internal.h"
#include "prep/ycc_columns.h"

namespace velt::prep {
namespace {

constexpr JDIMENSION kBatch = MAX_SAMP_FACTOR * DCTSIZE;

// The header, and the refusal of layouts other than gray, three components
// and CMYK; false with the message in d.err.
bool StartRgb(Decoder& d, std::span<const uint8_t> data) {
  jpeg_decompress_struct& c = d.cinfo;
  if (!d.ReadHeader(data, kMaxScans)) return false;
  if (c.num_components != 1 && c.num_components != 3 && c.num_components != 4) {
    char text[JMSG_LENGTH_MAX];
    std::snprintf(text, sizeof text, "Unsupported JPEG color layout: %d components",
                  c.num_components);
    return d.Refuse(text);
  }
  return true;
}

// libjpeg's RGB (or CMYK turned to RGB) rows after StartRgb, a batch at a
// time, those from rows_wanted on (when >= 0) left undecoded. Only objects
// without destructors live in the frames from the caller's setjmp down
// while libjpeg runs, since its errors leave them through longjmp; the
// buffers live in the caller.
void RgbRowsAfterStart(jpeg_decompress_struct& c, std::vector<uint8_t>& decoded,
                       std::vector<uint8_t>& rgb, const RgbSink& sink, int64_t rows_wanted) {
  const bool cmyk = c.num_components == 4;
  c.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&c);

  const size_t width = c.output_width;
  const size_t stride = width * c.output_components;
  decoded.resize(stride * kBatch);
  if (cmyk) rgb.resize(width * 3 * kBatch);
  const bool inverted = cmyk && c.saw_Adobe_marker;
  JSAMPROW row_ptrs[kBatch];
  for (JDIMENSION r = 0; r < kBatch; ++r) row_ptrs[r] = decoded.data() + r * stride;
  RgbRows rows{static_cast<int64_t>(width),    c.output_height, 0, 0, nullptr,
               static_cast<int64_t>(width * 3)};
  const JDIMENSION last = rows_wanted >= 0 && rows_wanted < static_cast<int64_t>(c.output_height)
                              ? static_cast<JDIMENSION>(rows_wanted)
                              : c.output_height;
  while (c.output_scanline < last) {
    rows.first = c.output_scanline;
    rows.count = jpeg_read_scanlines(&c, row_ptrs, kBatch);
    rows.rows = decoded.data();
    if (cmyk) {
      const size_t n = width * static_cast<size_t>(rows.count);
      for (size_t i = 0; i < n; ++i) {
        uint8_t ink[4];
        for (int k = 0; k < 4; ++k) {
          const uint8_t v = decoded[i * 4 + k];
          ink[k] = inverted ? static_cast<uint8_t>(255 - v) : v;
        }
        for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = CmykChannel(ink[k], ink[3]);
      }
      rows.rows = rgb.data();
    }
    sink(rows);
  }
  // Rows past the last wanted are never decoded; the decoder's state goes
  // with it.
  if (last < c.output_height) {
    jpeg_abort_decompress(&c);
  } else {
    jpeg_finish_decompress(&c);
  }
}

// The decode; false with the message in d.err when it fails.
bool DecodeRgbInto(Decoder& d, std::span<const uint8_t> data, std::vector<uint8_t>& decoded,
                   std::vector<uint8_t>& rgb, const RgbSink& sink, int64_t rows_wanted) {
  if (setjmp(d.err.jump)) return false;
  if (!StartRgb(d, data)) return false;
  RgbRowsAfterStart(d.cinfo, decoded, rgb, sink, rows_wanted);
  return true;
}

// What DecodeRgbColumns holds, outside the frames libjpeg's errors leave.
struct ColumnsState {
  RgbPick pick;
  std::optional<YccColumns> ycc;
  std::vector<uint8_t> planes;   // two bands of raw planes
  std::vector<uint8_t> neutral;  // the chroma rows of a gray picture
  std::vector<uint8_t> out;      // one row of picked samples: red, green, blue
  std::vector<uint8_t> decoded, rgb;
  RgbSink gather;  // the RGB rows' sink of the files without raw planes
};

// Whether the raw planes of c can be sampled by YccColumns, and with which
// hs and vs: gray, or YCbCr with both chroma planes alike at a whole 1 or 2
// luma samples per chroma sample each way, and (libjpeg repeats rather
// than smooths narrower planes) at least 3 chroma columns when halved.
bool RawLayout(const jpeg_decompress_struct& c, int& hs, int& vs) {
  hs = vs = 1;
  if (c.num_components == 1) return true;
  if (c.num_components != 3 || c.jpeg_color_space != JCS_YCbCr) return false;
  const jpeg_component_info* comp = c.comp_info;
  if (comp[1].h_samp_factor != comp[2].h_samp_factor ||
      comp[1].v_samp_factor != comp[2].v_samp_factor ||
      comp[0].h_samp_factor % comp[1].h_samp_factor != 0 ||
      comp[0].v_samp_factor % comp[1].v_samp_factor != 0) {
    return false;
  }
  hs = comp[0].h_samp_factor / comp[1].h_samp_factor;
  vs = comp[0].v_samp_factor / comp[1].v_samp_factor;
  if (hs > 2 || vs > 2) return false;
  return hs == 1 || comp[1].downsampled_width >= 3;
}

// The raw planes two bands at a time (a row of the band before stays for
// the chroma row above the band's first rows), each picked row sampled
// once its chroma rows are in.
void RawColumnsAfterStart(jpeg_decompress_struct& c, int vs, ColumnsState& s,
                          const RgbColumnsSink& sink) {
  c.raw_data_out = TRUE;
  c.out_color_space = c.jpeg_color_space;
  jpeg_start_decompress(&c);
  const int n = c.num_components;
  const int64_t height = c.output_height;
  const int64_t chroma_height = n == 3 ? c.comp_info[1].downsampled_height : height;
  const size_t mcu_cols =
      (c.image_width + c.max_h_samp_factor * DCTSIZE - 1) / (c.max_h_samp_factor * DCTSIZE);
  size_t stride[3] = {0, 0, 0}, offset[3] = {0, 0, 0}, band = 0;
  int64_t band_rows[3] = {0, 0, 0};
  for (int ci = 0; ci < n; ++ci) {
    stride[ci] = mcu_cols * c.comp_info[ci].h_samp_factor * DCTSIZE;
    band_rows[ci] = int64_t{c.comp_info[ci].v_samp_factor} * DCTSIZE;
    offset[ci] = band;
    band += stride[ci] * band_rows[ci];
  }
  s.planes.assign(2 * band + kYccRowSlack, 0);
  JSAMPROW row_ptrs[2][3][MAX_SAMP_FACTOR * DCTSIZE];
  JSAMPARRAY image[2][3];
  for (int slot = 0; slot < 2; ++slot) {
    for (int ci = 0; ci < n; ++ci) {
      for (int64_t r = 0; r < band_rows[ci]; ++r) {
        row_ptrs[slot][ci][r] = s.planes.data() + slot * band + offset[ci] + r * stride[ci];
      }
      image[slot][ci] = row_ptrs[slot][ci];
    }
  }
  const size_t picked = s.pick.columns.size();
  uint8_t* red = s.out.data();
  uint8_t* green = red + picked;
  uint8_t* blue = green + picked;
  // Row r of component ci, which must be in one of the two bands.
  auto plane_row = [&](int ci, int64_t r) -> const uint8_t* {
    if (n == 1 && ci > 0) return s.neutral.data();
    return s.planes.data() + ((r / band_rows[ci]) & 1) * band + offset[ci] +
           (r % band_rows[ci]) * stride[ci];
  };
  const int64_t luma_band = band_rows[0];
  const int64_t chroma_band = n == 3 ? band_rows[1] : luma_band;
  int64_t next = 0;  // the first row not yet sampled
  for (int64_t b = 0; c.output_scanline < c.output_height; ++b) {
    jpeg_read_raw_data(&c, image[b & 1], static_cast<JDIMENSION>(luma_band));
    const int64_t luma_in = std::min((b + 1) * luma_band, height);
    const int64_t chroma_in = (b + 1) * chroma_band;
    const bool all_in = c.output_scanline >= c.output_height;
    for (; next < luma_in; ++next) {
      const int64_t y = next;
      const int64_t k = y / vs;
      int64_t far = k;
      if (vs == 2)
        far = (y & 1) == 0 ? std::max<int64_t>(k - 1, 0) : std::min(k + 1, chroma_height - 1);
      if (!all_in && far >= chroma_in) break;  // waits for the next band
      if (!s.pick.rows[y]) continue;
      s.ycc->Row(y, plane_row(0, y), plane_row(1, k), plane_row(1, far), plane_row(2, k),
                 plane_row(2, far), red, green, blue);
      sink(y, red, green, blue);
    }
  }
  jpeg_finish_decompress(&c);
}

bool DecodeColumnsInto(Decoder& d, std::span<const uint8_t> data, const RgbPickFn& pick,
                       const RgbColumnsSink& sink, Simd simd, ColumnsState& s) {
  if (setjmp(d.err.jump)) return false;
  if (!StartRgb(d, data)) return false;
  jpeg_decompress_struct& c = d.cinfo;
  const int64_t width = c.image_width, height = c.image_height;
  pick(width, height, s.pick);
  s.pick.rows.resize(static_cast<size_t>(height), 0);
  s.out.resize(3 * s.pick.columns.size());
  int hs = 1, vs = 1;
  if (!RawLayout(c, hs, vs)) {
    RgbRowsAfterStart(c, s.decoded, s.rgb, s.gather, -1);
    return true;
  }
  if (c.num_components == 1) s.neutral.assign(static_cast<size_t>(width + kYccRowSlack), 128);
  s.ycc.emplace(s.pick.columns, width, hs, vs, simd);
  RawColumnsAfterStart(c, vs, s, sink);
  return true;
}

}  // namespace

Result<> DecodeRgb(std::span<const uint8_t> data, const RgbSink& sink, int64_t rows_wanted) {
  if (data.size() > std::numeric_limits<unsigned long>::max()) {
    return Fail("JPEG file too large: " + std::to_string(data.size()) + " bytes");
  }
  Decoder d;
  std::vector<uint8_t> decoded, rgb;
  if (!DecodeRgbInto(d, data, decoded, rgb, sink, rows_wanted)) return Fail(d.err.message);
  return {};
}

Result<> DecodeRgbColumns(std::span<const uint8_t> data, const RgbPickFn& pick,
                          const RgbColumnsSink& sink, Simd simd) {
  if (data.size() > std::numeric_limits<unsigned long>::max()) {
    return Fail("JPEG file too large: " + std::to_string(data.size()) + " bytes");
  }
  Decoder d;
  ColumnsState s;
  s.gather = [&](const RgbRows& rows) {
    const size_t picked = s.pick.columns.size();
    uint8_t* red = s.out.data();
    for (int64_t k = 0; k < rows.count; ++k) {
      const int64_t y = rows.first + k;
      if (!s.pick.rows[static_cast<size_t>(y)]) continue;
      GatherRgbColumns(rows.rows + k * rows.stride, s.pick.columns, red, red + picked,
                       red + 2 * picked);
      sink(y, red, red + picked, red + 2 * picked);
    }
  };
  if (!DecodeColumnsInto(d, data, pick, sink, simd, s)) return Fail(d.err.message);
  return {};
}

void GatherRgbColumns(const uint8_t* row, std::span<const int64_t> columns, uint8_t* red,
                      uint8_t* green, uint8_t* blue) {
  for (size_t k = 0; k < columns.size(); ++k) {
    const uint8_t* p = row + columns[k] * 3;
    red[k] = p[0];
    green[k] = p[1];
    blue[k] = p[2];
  }
}

}  // namespace velt::prep
