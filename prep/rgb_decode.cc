// The JPEG decoder's RGB output, a batch of rows at a time. Each call has
// its own decoder state; nothing is printed.
#include "prep/rgb_decode.h"

#include <cstdio>
#include <limits>
#include <vector>

#include "prep/libjpeg_internal.h"
#include "prep/prep_internal.h"

namespace velt::prep {
namespace {

constexpr JDIMENSION kBatch = MAX_SAMP_FACTOR * DCTSIZE;

// The decode; false with the message in d.err when it fails. Only objects
// without destructors live in the frames below this one while libjpeg runs,
// since its errors leave them through longjmp; the buffers live in the
// caller.
bool DecodeRgbInto(Decoder& d, std::span<const uint8_t> data, std::vector<uint8_t>& decoded,
                   std::vector<uint8_t>& rgb, const RgbSink& sink, int64_t rows_wanted) {
  if (setjmp(d.err.jump)) return false;
  jpeg_decompress_struct& c = d.cinfo;
  if (!d.ReadHeader(data, kMaxScans)) return false;
  const bool cmyk = c.num_components == 4;
  if (c.num_components != 1 && c.num_components != 3 && !cmyk) {
    char text[JMSG_LENGTH_MAX];
    std::snprintf(text, sizeof text, "Unsupported JPEG color layout: %d components",
                  c.num_components);
    return d.Refuse(text);
  }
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

}  // namespace velt::prep
