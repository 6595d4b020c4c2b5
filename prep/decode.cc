// The JPEG decoder on libjpeg's own API, a band of rows at a time: gray and
// YCbCr pictures come out as their stored component planes (libjpeg's
// raw-data mode writes them straight into the band), other layouts through
// libjpeg's colour conversion as RGB or CMYK. Each call has its own decoder
// state, so calls on different threads need no coordination; nothing is
// printed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "prep/libjpeg_internal.h"
#include "prep/picture.h"

namespace velt::prep {
namespace {

// Whether the three components of a YCbCr file fit the YCbCr picture: both
// chroma planes alike, each luma factor a whole multiple of the chroma one.
bool HasRawLayout(const jpeg_decompress_struct& c) {
  const jpeg_component_info* comp = c.comp_info;
  return comp[1].h_samp_factor == comp[2].h_samp_factor &&
         comp[1].v_samp_factor == comp[2].v_samp_factor &&
         comp[0].h_samp_factor % comp[1].h_samp_factor == 0 &&
         comp[0].v_samp_factor % comp[1].v_samp_factor == 0;
}

// Decodes gray and YCbCr pictures as their stored planes, one row of MCUs
// at a time into the band's storage, handing each to sink. Each plane holds
// whole MCUs, as libjpeg writes whole blocks into every row it is given.
void DecodeRaw(jpeg_decompress_struct& c, Picture& band, const BandSink& sink) {
  c.raw_data_out = TRUE;
  c.out_color_space = c.jpeg_color_space;
  jpeg_start_decompress(&c);

  const int n = c.num_components;
  if (n == 1) {
    band.kind = Picture::Kind::kGray;
  } else {
    band.kind = Picture::Kind::kYCbCr;
    band.hs = c.comp_info[0].h_samp_factor / c.comp_info[1].h_samp_factor;
    band.vs = c.comp_info[0].v_samp_factor / c.comp_info[1].v_samp_factor;
  }
  const size_t mcu_cols =
      (c.image_width + c.max_h_samp_factor * DCTSIZE - 1) / (c.max_h_samp_factor * DCTSIZE);
  size_t offset[3], total = 0;
  for (int ci = 0; ci < n; ++ci) {
    const size_t stride = mcu_cols * c.comp_info[ci].h_samp_factor * DCTSIZE;
    band.stride[ci] = static_cast<int64_t>(stride);
    offset[ci] = total;
    total += stride * c.comp_info[ci].v_samp_factor * DCTSIZE;
  }
  band.storage.resize(total);
  JSAMPROW row_ptrs[3][MAX_SAMP_FACTOR * DCTSIZE];
  JSAMPARRAY image[3];
  for (int ci = 0; ci < n; ++ci) {
    band.plane[ci] = band.storage.data() + offset[ci];
    for (int r = 0; r < c.comp_info[ci].v_samp_factor * DCTSIZE; ++r) {
      row_ptrs[ci][r] = band.storage.data() + offset[ci] + r * band.stride[ci];
    }
    image[ci] = row_ptrs[ci];
  }

  const auto lines = static_cast<JDIMENSION>(c.max_v_samp_factor * DCTSIZE);
  while (c.output_scanline < c.output_height) {
    const JDIMENSION first = c.output_scanline;
    jpeg_read_raw_data(&c, image, lines);
    sink(band, first, std::min(lines, c.output_height - first));
  }
  // Finishing frees comp_info with the rest of the picture's state.
  jpeg_finish_decompress(&c);
}

// Decodes through libjpeg's upsampling and colour conversion into
// interleaved RGB or CMYK rows, a few at a time into the band's storage,
// handing each batch to sink. Adobe's files store CMYK inverted (255 for no
// ink); their rows are turned back as they arrive.
void DecodeInterleaved(jpeg_decompress_struct& c, J_COLOR_SPACE out, Picture& band,
                       const BandSink& sink) {
  c.out_color_space = out;
  // Like the raw planes, each pixel takes the chroma sample of its block.
  c.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&c);
  band.kind = out == JCS_CMYK ? Picture::Kind::kCMYK : Picture::Kind::kRGB;

  constexpr JDIMENSION kBatch = MAX_SAMP_FACTOR * DCTSIZE;
  const size_t stride = size_t{c.output_width} * c.output_components;
  band.storage.resize(stride * kBatch);
  band.plane[0] = band.storage.data();
  band.stride[0] = static_cast<int64_t>(stride);
  const bool invert = out == JCS_CMYK && c.saw_Adobe_marker;

  JSAMPROW row_ptrs[kBatch];
  for (JDIMENSION r = 0; r < kBatch; ++r) row_ptrs[r] = band.storage.data() + r * stride;
  while (c.output_scanline < c.output_height) {
    const JDIMENSION first = c.output_scanline;
    const JDIMENSION got = jpeg_read_scanlines(&c, row_ptrs, kBatch);
    if (invert) {
      uint8_t* p = band.storage.data();
      for (uint8_t* end = p + got * stride; p < end; ++p) *p = static_cast<uint8_t>(255 - *p);
    }
    sink(band, first, got);
  }
  jpeg_finish_decompress(&c);
}

// The decode; false with the message in d.err when it fails. Only objects
// without destructors live in the frames below this one while libjpeg runs,
// since its errors leave them through longjmp; band lives in the caller.
bool DecodeInto(Decoder& d, std::span<const uint8_t> data, Picture& band, const BandSink& sink) {
  if (setjmp(d.err.jump)) return false;
  jpeg_decompress_struct& c = d.cinfo;
  if (!d.ReadHeader(data, kMaxScans)) return false;
  band.width = c.image_width;
  band.height = c.image_height;
  switch (c.num_components) {
    case 1:
      DecodeRaw(c, band, sink);
      return true;
    case 3:
      if (c.jpeg_color_space == JCS_YCbCr && HasRawLayout(c)) {
        DecodeRaw(c, band, sink);
      } else {
        DecodeInterleaved(c, JCS_RGB, band, sink);
      }
      return true;
    case 4:
      DecodeInterleaved(c, JCS_CMYK, band, sink);
      return true;
    default: {
      char text[JMSG_LENGTH_MAX];
      std::snprintf(text, sizeof text, "Unsupported JPEG color layout: %d components",
                    c.num_components);
      return d.Refuse(text);
    }
  }
}

// The planes of a picture kind: gray, RGB and CMYK have one, YCbCr three.
int PlaneCount(Picture::Kind kind) { return kind == Picture::Kind::kYCbCr ? 3 : 1; }

}  // namespace

Result<> DecodeBands(std::span<const uint8_t> data, const BandSink& sink) {
  if (data.size() > std::numeric_limits<unsigned long>::max()) {
    return Fail("JPEG file too large: " + std::to_string(data.size()) + " bytes");
  }
  Decoder d;
  Picture band;
  if (!DecodeInto(d, data, band, sink)) return Fail(d.err.message);
  return {};
}

// The bands one after the other in one storage, each plane with the band's
// stride and as many rows as the picture has (chroma: height / vs, rounded
// up).
Result<Picture> Decode(std::span<const uint8_t> data) {
  Picture pic;
  size_t offset[3] = {0, 0, 0};
  Result<> done = DecodeBands(data, [&](const Picture& band, int64_t first, int64_t rows) {
    const int n = PlaneCount(band.kind);
    if (first == 0) {
      pic.kind = band.kind;
      pic.width = band.width;
      pic.height = band.height;
      pic.hs = band.hs;
      pic.vs = band.vs;
      size_t total = 0;
      for (int p = 0; p < n; ++p) {
        const int64_t plane_rows = p == 0 ? band.height : (band.height + band.vs - 1) / band.vs;
        pic.stride[p] = band.stride[p];
        offset[p] = total;
        total += pic.stride[p] * plane_rows;
      }
      pic.storage.resize(total);
    }
    for (int p = 0; p < n; ++p) {
      const int vs = p == 0 ? 1 : band.vs;
      std::memcpy(pic.storage.data() + offset[p] + first / vs * pic.stride[p], band.plane[p],
                  (rows + vs - 1) / vs * pic.stride[p]);
    }
  });
  if (!done) return std::unexpected(done.error());
  for (int p = 0; p < PlaneCount(pic.kind); ++p) pic.plane[p] = pic.storage.data() + offset[p];
  return pic;
}

}  // namespace velt::prep
