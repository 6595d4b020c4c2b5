// The JPEG decoder on libjpeg's own API: gray and YCbCr pictures come out as
// their stored component planes (libjpeg's raw-data mode writes them straight
// into the picture's storage), other layouts through libjpeg's colour
// conversion as RGB or CMYK. Each call has its own decoder state, so calls on
// different threads need no coordination; nothing is printed.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <limits>

#include <jpeglib.h>
#include <jerror.h>

#include "prep/picture.h"
#include "prep/prep.h"

namespace velt::prep {
namespace {

// A picture of more pixels than this is refused before anything of its size
// is allocated: the largest camera sensors make about 150 megapixels, while a
// few hundred bytes may declare 65500 x 65500 (4.3 gigapixels, several
// gigabytes of planes per reader).
constexpr uint64_t kMaxPixels = 200'000'000;

struct ErrorState {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void errorExit(j_common_ptr cinfo) {
  auto* e = static_cast<ErrorState*>(cinfo->client_data);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}

// Warnings that mean the picture data is damaged: libjpeg would go on and
// fill the rest of the picture with gray, so they stop the decode instead.
bool damaged(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:           // the data ends before the picture does
    case JWRN_HIT_MARKER:         // a marker inside entropy-coded data
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:        // a lost or wrong restart marker
    case JWRN_BOGUS_PROGRESSION:  // progressive scans that skip coefficients
      return true;
    default:  // stray bytes before a marker, an unknown JFIF or Adobe version, ...
      return false;
  }
}

void emitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace output
  if (damaged(cinfo->err->msg_code)) errorExit(cinfo);
  cinfo->err->num_warnings++;
}

void outputMessage(j_common_ptr) {}

// The decompressor and its error state, destroyed on every path.
struct Decoder {
  jpeg_decompress_struct cinfo{};
  ErrorState err{};

  Decoder() {
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = errorExit;
    err.mgr.emit_message = emitMessage;
    err.mgr.output_message = outputMessage;
    cinfo.client_data = &err;
  }
  ~Decoder() { jpeg_destroy_decompress(&cinfo); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Our own refusal, in the place where libjpeg's messages go.
  bool refuse(const char* message) {
    std::snprintf(err.message, sizeof err.message, "%s", message);
    return false;
  }
};

// Whether the three components of a YCbCr file fit the YCbCr picture: both
// chroma planes alike, each luma factor a whole multiple of the chroma one.
bool rawLayout(const jpeg_decompress_struct& c) {
  const jpeg_component_info* comp = c.comp_info;
  return comp[1].h_samp_factor == comp[2].h_samp_factor &&
         comp[1].v_samp_factor == comp[2].v_samp_factor &&
         comp[0].h_samp_factor % comp[1].h_samp_factor == 0 &&
         comp[0].v_samp_factor % comp[1].v_samp_factor == 0;
}

// Decodes gray and YCbCr pictures as their stored planes, keeping the rows
// down to row `rows` (rounded up to whole MCU rows). Each plane holds whole
// MCUs, as libjpeg writes whole blocks into every row it is given. The rows
// below are decoded too, into one reused row group at the end of the
// storage, so that damage anywhere in the data is an error.
void decodeRaw(jpeg_decompress_struct& c, Picture& pic, JDIMENSION rows) {
  c.raw_data_out = TRUE;
  c.out_color_space = c.jpeg_color_space;
  jpeg_start_decompress(&c);

  const int n = c.num_components;
  const size_t mcuCols = (c.image_width + c.max_h_samp_factor * DCTSIZE - 1) /
                         (c.max_h_samp_factor * DCTSIZE);
  const size_t mcuRows = (rows + c.max_v_samp_factor * DCTSIZE - 1) /
                         (c.max_v_samp_factor * DCTSIZE);
  size_t stride[3], offset[3], total = 0, groupBytes = 0;
  for (int ci = 0; ci < n; ++ci) {
    stride[ci] = mcuCols * c.comp_info[ci].h_samp_factor * DCTSIZE;
    offset[ci] = total;
    total += stride[ci] * mcuRows * c.comp_info[ci].v_samp_factor * DCTSIZE;
    groupBytes += stride[ci] * c.comp_info[ci].v_samp_factor * DCTSIZE;
  }
  const bool rowsBelow = rows < c.output_height;
  pic.storage.resize(total + (rowsBelow ? groupBytes : 0));
  for (int ci = 0; ci < n; ++ci) {
    pic.plane[ci] = pic.storage.data() + offset[ci];
    pic.stride[ci] = static_cast<int64_t>(stride[ci]);
  }

  JSAMPROW rowPtrs[3][MAX_SAMP_FACTOR * DCTSIZE];
  JSAMPARRAY image[3];
  const auto lines = static_cast<JDIMENSION>(c.max_v_samp_factor * DCTSIZE);
  for (size_t imcu = 0; c.output_scanline < c.output_height; ++imcu) {
    const bool kept = c.output_scanline < rows;
    size_t scratch = total;
    for (int ci = 0; ci < n; ++ci) {
      const int count = c.comp_info[ci].v_samp_factor * DCTSIZE;
      uint8_t* first = pic.storage.data() +
                       (kept ? offset[ci] + imcu * count * stride[ci] : scratch);
      scratch += count * stride[ci];
      for (int r = 0; r < count; ++r) rowPtrs[ci][r] = first + r * stride[ci];
      image[ci] = rowPtrs[ci];
    }
    jpeg_read_raw_data(&c, image, lines);
  }
  if (n == 1) {
    pic.kind = Picture::Kind::kGray;
  } else {
    pic.kind = Picture::Kind::kYCbCr;
    pic.hs = c.comp_info[0].h_samp_factor / c.comp_info[1].h_samp_factor;
    pic.vs = c.comp_info[0].v_samp_factor / c.comp_info[1].v_samp_factor;
  }
  // Finishing frees comp_info with the rest of the picture's state.
  jpeg_finish_decompress(&c);
}

// Decodes through libjpeg's upsampling and colour conversion into
// interleaved RGB or CMYK rows, keeping those down to row `rows`; the rows
// below are decoded into one reused batch at the end of the storage, so that
// damage anywhere in the data is an error. Adobe's files store CMYK inverted
// (255 for no ink); their rows are turned back as they arrive.
void decodeInterleaved(jpeg_decompress_struct& c, Picture& pic, J_COLOR_SPACE out,
                       JDIMENSION rows) {
  c.out_color_space = out;
  // Like the raw planes, each pixel takes the chroma sample of its block.
  c.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&c);

  constexpr JDIMENSION kBatch = MAX_SAMP_FACTOR * DCTSIZE;
  const size_t stride = size_t{c.output_width} * c.output_components;
  const size_t kept = stride * rows;
  pic.storage.resize(kept + (rows < c.output_height ? stride * kBatch : 0));
  pic.plane[0] = pic.storage.data();
  pic.stride[0] = static_cast<int64_t>(stride);
  const bool invert = out == JCS_CMYK && c.saw_Adobe_marker;

  JSAMPROW rowPtrs[kBatch];
  while (c.output_scanline < c.output_height) {
    const JDIMENSION first = c.output_scanline;
    if (first < rows) {
      const JDIMENSION count = std::min(kBatch, rows - first);
      for (JDIMENSION r = 0; r < count; ++r) rowPtrs[r] = pic.storage.data() + (first + r) * stride;
      const JDIMENSION got = jpeg_read_scanlines(&c, rowPtrs, count);
      if (invert) {
        uint8_t* p = pic.storage.data() + first * stride;
        for (uint8_t* end = p + got * stride; p < end; ++p) *p = static_cast<uint8_t>(255 - *p);
      }
    } else {
      for (JDIMENSION r = 0; r < kBatch; ++r) rowPtrs[r] = pic.storage.data() + kept + r * stride;
      jpeg_read_scanlines(&c, rowPtrs, kBatch);
    }
  }
  jpeg_finish_decompress(&c);
  pic.kind = out == JCS_CMYK ? Picture::Kind::kCMYK : Picture::Kind::kRGB;
}

// The decode, keeping every row or only those the crop box needs; false with
// the message in d.err when it fails. Only objects without destructors live
// in the frames below this one, since libjpeg's errors leave them through
// longjmp.
bool decodeInto(Decoder& d, std::span<const uint8_t> data, bool toBox, Picture& pic) {
  if (setjmp(d.err.jump)) return false;
  jpeg_decompress_struct& c = d.cinfo;
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&c, TRUE);

  if (uint64_t{c.image_width} * c.image_height > kMaxPixels) {
    char text[JMSG_LENGTH_MAX];
    std::snprintf(text, sizeof text,
                  "Image too large: %u x %u pixels (the limit is %llu megapixels)",
                  c.image_width, c.image_height,
                  static_cast<unsigned long long>(kMaxPixels / 1000000));
    return d.refuse(text);
  }
  pic.width = c.image_width;
  pic.height = c.image_height;
  JDIMENSION rows = c.image_height;
  if (toBox) rows = static_cast<JDIMENSION>(std::clamp<int64_t>(
                 CropBox(pic.width, pic.height).y1, 1, pic.height));
  switch (c.num_components) {
    case 1:
      decodeRaw(c, pic, rows);
      return true;
    case 3:
      if (c.jpeg_color_space == JCS_YCbCr && rawLayout(c)) {
        decodeRaw(c, pic, rows);
      } else {
        decodeInterleaved(c, pic, JCS_RGB, rows);
      }
      return true;
    case 4:
      decodeInterleaved(c, pic, JCS_CMYK, rows);
      return true;
    default: {
      char text[JMSG_LENGTH_MAX];
      std::snprintf(text, sizeof text, "Unsupported JPEG color layout: %d components",
                    c.num_components);
      return d.refuse(text);
    }
  }
}

Result<Picture> decode(std::span<const uint8_t> data, bool toBox) {
  if (data.size() > std::numeric_limits<unsigned long>::max()) {
    return Fail("JPEG file too large: " + std::to_string(data.size()) + " bytes");
  }
  Decoder d;
  Picture pic;
  if (!decodeInto(d, data, toBox, pic)) return Fail(d.err.message);
  return pic;
}

}  // namespace

Result<Picture> Decode(std::span<const uint8_t> data) { return decode(data, false); }

Result<Picture> DecodeTop(std::span<const uint8_t> data) { return decode(data, true); }

}  // namespace velt::prep
