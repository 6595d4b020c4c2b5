// The test JPEG writer on libjpeg's compressor. Each call has its own
// compressor; libjpeg's errors come back through longjmp as values.
#include "prep/encode.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace velt::prep {
namespace {

// The jump target and message travel with the compressor, so concurrent calls do not share them.
// The buffer has the size libjpeg's formatter requires.
struct ErrorState {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo) {
  // client_data leads back to the state that the Encoder constructor stored there.
  auto* e = static_cast<ErrorState*>(cinfo->client_data);
  (*cinfo->err->format_message)(cinfo, e->message);
  // libjpeg requires that this handler does not return. The text is formatted first, while the
  // compressor still holds the error's details, and the function that called setjmp must still be
  // running.
  std::longjmp(e->jump, 1);
}

// Warnings and trace messages are dropped here and printing is disabled below, so only fatal
// errors reach the caller.
void EmitMessage(j_common_ptr, int) {}
void OutputMessage(j_common_ptr) {}

// A destination that grows a vector; the vector is the file when done.
struct Destination {
  // Must stay the first member: DestinationOf turns libjpeg's pointer to it back into the whole
  // Destination.
  jpeg_destination_mgr mgr;
  std::vector<uint8_t> bytes;
};

Destination* DestinationOf(j_compress_ptr cinfo) {
  return reinterpret_cast<Destination*>(cinfo->dest);
}

void InitDestination(j_compress_ptr cinfo) {
  Destination* d = DestinationOf(cinfo);
  // Starts with 64 KiB. The vector's size is the buffer's capacity while compressing, and becomes
  // the file's length only in TermDestination.
  d->bytes.resize(1 << 16);
  d->mgr.next_output_byte = d->bytes.data();
  d->mgr.free_in_buffer = d->bytes.size();
}

// Called when the buffer is full. libjpeg's contract is that the whole buffer counts as used,
// whatever the two mgr fields say, so used is the vector's size: 65536 bytes grow to 131072 with
// 65536 free. Growing may move the storage, hence the new pointer. TRUE tells libjpeg to go on
// writing.
boolean EmptyDestination(j_compress_ptr cinfo) {
  Destination* d = DestinationOf(cinfo);
  const size_t used = d->bytes.size();
  d->bytes.resize(2 * used);
  d->mgr.next_output_byte = d->bytes.data() + used;
  d->mgr.free_in_buffer = d->bytes.size() - used;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  Destination* d = DestinationOf(cinfo);
  // Cuts off the unused tail: 131072 bytes with 31072 free leave a file of 100000. This runs as
  // part of finishing, so after an error the vector is not a usable file.
  d->bytes.resize(d->bytes.size() - d->mgr.free_in_buffer);
}

// The compressor, its error state and its output, released on every path.
struct Encoder {
  // Zeroed, so that the destructor can run even if creating the compressor fails early.
  jpeg_compress_struct cinfo{};
  ErrorState err{};
  Destination dest{};
  std::vector<jpeg_scan_info> script;  // EncodeOptions::scans, while compressing

  Encoder() {
    // The handlers must be in place before jpeg_create_compress, which can fail itself. That call
    // clears the rest of the structure but keeps err and client_data, whereas dest is cleared and
    // therefore attached after it.
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = ErrorExit;
    err.mgr.emit_message = EmitMessage;
    err.mgr.output_message = OutputMessage;
    cinfo.client_data = &err;
    dest.mgr.init_destination = InitDestination;
    dest.mgr.empty_output_buffer = EmptyDestination;
    dest.mgr.term_destination = TermDestination;
  }
  ~Encoder() { jpeg_destroy_compress(&cinfo); }
  // cinfo holds pointers into err and dest, so a copy would point into the original.
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
};

J_COLOR_SPACE StoredSpace(Color color) {
  switch (color) {
    case Color::kGray:
      return JCS_GRAYSCALE;
    case Color::kYCbCr:
      return JCS_YCbCr;
    case Color::kRGB:
      return JCS_RGB;
    case Color::kCMYK:
      return JCS_CMYK;
    case Color::kYCCK:
      return JCS_YCCK;
  }
  return JCS_UNKNOWN;
}

// The colour space of interleaved input pixels for a stored colour.
J_COLOR_SPACE PixelSpace(Color color) {
  switch (color) {
    case Color::kGray:
      return JCS_GRAYSCALE;
    case Color::kYCbCr:
    case Color::kRGB:
      return JCS_RGB;
    case Color::kCMYK:
    case Color::kYCCK:
      return JCS_CMYK;
  }
  return JCS_UNKNOWN;
}

// The bit position below which successive approximation starts: libjpeg's
// highest for 8-bit samples.
constexpr int kFirstAl = 10;

// The longest progressive script of EncodeOptions::scans, any leading part of it
// a valid script too: every component's DC in full, then for each component
// and AC coefficient one first scan and kFirstAl refinements.
std::vector<jpeg_scan_info> ScanScript(int components) {
  std::vector<jpeg_scan_info> script;
  script.reserve(static_cast<size_t>(components));
  for (int ci = 0; ci < components; ++ci) {
    // One scan per component with coefficient 0 at full precision. These come first because a
    // progressive file may not refine or add AC coefficients of a component before its DC.
    script.push_back({1, {ci, 0, 0, 0}, 0, 0, 0, 0});
  }
  for (int ci = 0; ci < components; ++ci) {
    for (int k = 1; k < DCTSIZE2; ++k) {
      for (int al = kFirstAl; al >= 0; --al) {
        // A first scan has ah 0, and a refinement names the previous scan's al: (0, 10), (10, 9)
        // and so on down to (1, 0), 11 scans per coefficient. Three components give 3 + 3 x 63 x
        // 11 = 2082 scans.
        const int ah = al == kFirstAl ? 0 : al + 1;
        script.push_back({1, {ci, 0, 0, 0}, k, k, ah, al});
      }
    }
  }
  return script;
}

// Sets every parameter from options; called under the error jump. script
// holds the scans of EncodeOptions::scans while the compressor runs.
void Configure(jpeg_compress_struct& c, const EncodeOptions& o, int width, int height, bool raw,
               std::vector<jpeg_scan_info>& script) {
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = Components(o.color);
  // Raw planes are already in the stored space. Pixels are given as gray, RGB or CMYK, and libjpeg
  // converts them.
  c.in_color_space = raw ? StoredSpace(o.color) : PixelSpace(o.color);
  // The order matters: the defaults depend on the input space set above, and choosing the stored
  // space resets the sampling factors and marker flags, so both are adjusted only afterwards.
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, StoredSpace(o.color));
  // Surplus entries are ignored, and components without an entry keep libjpeg's factors.
  for (size_t i = 0; i < o.sampling.size() && i < static_cast<size_t>(c.num_components); ++i) {
    c.comp_info[i].h_samp_factor = o.sampling[i].h;
    c.comp_info[i].v_samp_factor = o.sampling[i].v;
  }
  jpeg_set_quality(&c, o.quality, TRUE);
  if (o.progressive) jpeg_simple_progression(&c);
  if (o.progressive && o.scans > 0) {
    // Replaces the simple progression chosen above. libjpeg keeps only a pointer to the scans, so
    // the vector belongs to the Encoder and outlives this call.
    script = ScanScript(c.num_components);
    // Fewer scans than components would leave out some component's DC. For YCbCr the accepted
    // range is 3 to 2082.
    const bool fits = o.scans >= c.num_components && static_cast<size_t>(o.scans) <= script.size();
    c.scan_info = script.data();
    c.num_scans = fits ? o.scans : 0;  // 0: libjpeg's error for a bad script
  }
  c.restart_interval = static_cast<unsigned int>(o.restart_interval);
  c.raw_data_in = raw ? TRUE : FALSE;
  if (!o.header) {
    c.write_JFIF_header = FALSE;
    c.write_Adobe_marker = FALSE;
  }
}

// libjpeg accepts extra markers only between the start of compression and the first row. They land
// after the JFIF and Adobe markers, if those are written.
void WriteSegments(jpeg_compress_struct& c, const EncodeOptions& o) {
  for (const MarkerSegment& s : o.segments) {
    jpeg_write_marker(&c, s.marker, reinterpret_cast<const JOCTET*>(s.bytes.data()),
                      static_cast<unsigned int>(s.bytes.size()));
  }
}

// The whole compression of interleaved pixels. No object with a destructor
// lives here: libjpeg's errors leave through longjmp.
bool CompressPixels(Encoder& e, const EncodeOptions& o, int width, int height,
                    const uint8_t* pixels) {
  // Returns zero when first set and nonzero when ErrorExit jumps back, with the message already in
  // e.err.
  if (setjmp(e.err.jump)) return false;
  jpeg_create_compress(&e.cinfo);
  e.cinfo.dest = &e.dest.mgr;
  Configure(e.cinfo, o, width, height, false, e.script);
  jpeg_start_compress(&e.cinfo, TRUE);
  WriteSegments(e.cinfo, o);
  const size_t stride = static_cast<size_t>(width) * Components(o.color);
  while (e.cinfo.next_scanline < e.cinfo.image_height) {
    // libjpeg's row type is not const, but the compressor only reads the samples.
    JSAMPROW row = const_cast<JSAMPROW>(pixels + e.cinfo.next_scanline * stride);
    jpeg_write_scanlines(&e.cinfo, &row, 1);
  }
  jpeg_finish_compress(&e.cinfo);
  return true;
}

// Each plane padded to whole MCUs, its last column and row repeated, as
// raw-data compression reads whole blocks.
struct Padded {
  std::vector<std::vector<uint8_t>> planes;
  std::vector<size_t> strides;
};

// The raw compression of padded planes; as CompressPixels, nothing with a
// destructor lives here.
bool CompressPlanes(Encoder& e, const EncodeOptions& o, int width, int height, Padded& p) {
  if (setjmp(e.err.jump)) return false;
  jpeg_create_compress(&e.cinfo);
  e.cinfo.dest = &e.dest.mgr;
  Configure(e.cinfo, o, width, height, true, e.script);
  jpeg_start_compress(&e.cinfo, TRUE);
  WriteSegments(e.cinfo, o);
  // Sampling factors go up to 4, so a component supplies at most 32 rows per call.
  JSAMPROW rows[MAX_COMPONENTS][4 * DCTSIZE];
  JSAMPARRAY image[MAX_COMPONENTS];
  const int lines = e.cinfo.max_v_samp_factor * DCTSIZE;
  for (JDIMENSION imcu = 0; e.cinfo.next_scanline < e.cinfo.image_height; ++imcu) {
    for (int ci = 0; ci < e.cinfo.num_components; ++ci) {
      const int n = e.cinfo.comp_info[ci].v_samp_factor * DCTSIZE;
      for (int r = 0; r < n; ++r) {
        // Each pass takes the next n rows of the plane, and n differs by component: at 4:2:0 luma
        // gives 16 rows and chroma 8, so pass 2 reads chroma rows 16 to 23. The last pass also
        // needs full rows, which the padding provides.
        rows[ci][r] = p.planes[ci].data() + (static_cast<size_t>(imcu) * n + r) * p.strides[ci];
      }
      image[ci] = rows[ci];
    }
    jpeg_write_raw_data(&e.cinfo, image, static_cast<JDIMENSION>(lines));
  }
  jpeg_finish_compress(&e.cinfo);
  return true;
}

Result<std::vector<uint8_t>> Finish(Encoder& e, bool ok) {
  if (!ok) return Fail(e.err.message);
  return std::move(e.dest.bytes);
}

// ComponentSize and the padding rely on this agreeing with the factors Configure sets. With no
// sampling given it repeats libjpeg's defaults: 2x2 for luma, and for K in YCCK, 1x1 for the rest.
Sampling SamplingOf(const EncodeOptions& o, int c) {
  if (static_cast<size_t>(c) < o.sampling.size()) return o.sampling[c];
  if ((o.color == Color::kYCbCr || o.color == Color::kYCCK) && o.sampling.empty()) {
    return (c == 0 || c == 3) ? Sampling{2, 2} : Sampling{1, 1};
  }
  return Sampling{1, 1};
}

// For a not negative and b positive: 75 pixels in MCUs of 16 give 90 / 16 = 5.
int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

// A hash of a lattice point to 0 ... 1.
double Lattice(int64_t x, int64_t y, uint32_t salt) {
  uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
               static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^ salt * 0x165667B19E3779F9ull;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  // Keeps 24 bits and divides by their largest value, so both 0 and 1 can occur. The result
  // depends on the arguments alone, which makes patterns repeatable.
  return static_cast<double>(h & 0xFFFFFF) / double{0xFFFFFF};
}

// Smoothly interpolated value noise of one cell size, 0 ... 1.
double ValueNoise(double x, double y, double cell, uint32_t salt) {
  const double fx = x / cell, fy = y / cell;
  const double x0 = std::floor(fx), y0 = std::floor(fy);
  double tx = fx - x0, ty = fy - y0;
  // Eases the position within the cell, so that the slope is zero at the cell edges and no creases
  // show: 0.25 becomes 0.15625, while 0.5 stays 0.5.
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  const auto ix = static_cast<int64_t>(x0), iy = static_cast<int64_t>(y0);
  const double a = Lattice(ix, iy, salt), b = Lattice(ix + 1, iy, salt);
  const double c = Lattice(ix, iy + 1, salt), d = Lattice(ix + 1, iy + 1, salt);
  // Blends along x on the upper and lower edge, then between the two along y. Weights within 0 ...
  // 1 keep the result in that range.
  return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

}  // namespace

int Components(Color color) {
  switch (color) {
    case Color::kGray:
      return 1;
    case Color::kYCbCr:
    case Color::kRGB:
      return 3;
    case Color::kCMYK:
    case Color::kYCCK:
      return 4;
  }
  return 0;
}

PlaneSize ComponentSize(const EncodeOptions& options, int width, int height, int c) {
  int max_h = 1, max_v = 1;
  for (int i = 0; i < Components(options.color); ++i) {
    max_h = std::max(max_h, SamplingOf(options, i).h);
    max_v = std::max(max_v, SamplingOf(options, i).v);
  }
  const Sampling s = SamplingOf(options, c);
  // Rounds up, so a partly covered sample counts: 75 x 45 at 4:2:0 has chroma planes of 38 x 23.
  return {CeilDiv(int64_t{width} * s.h, max_h), CeilDiv(int64_t{height} * s.v, max_v)};
}

Result<std::vector<uint8_t>> Encode(const EncodeOptions& options, int width, int height,
                                    std::span<const uint8_t> pixels) {
  const size_t want = static_cast<size_t>(width) * height * Components(options.color);
  // A negative size can wrap the product above, but it is refused here whatever the product is.
  if (width <= 0 || height <= 0 || pixels.size() != want) {
    return Fail("encode: " + std::to_string(pixels.size()) + " bytes of pixels for " +
                std::to_string(width) + " x " + std::to_string(height));
  }
  // Lives outside the function that calls setjmp, so its destructor runs normally after success
  // and after a jump.
  Encoder e;
  const bool ok = CompressPixels(e, options, width, height, pixels.data());
  return Finish(e, ok);
}

Result<std::vector<uint8_t>> EncodePlanes(const EncodeOptions& options, int width, int height,
                                          const std::vector<std::vector<uint8_t>>& planes) {
  const int n = Components(options.color);
  if (width <= 0 || height <= 0 || planes.size() != static_cast<size_t>(n)) {
    return Fail("encode: " + std::to_string(planes.size()) + " planes for " +
                std::to_string(width) + " x " + std::to_string(height));
  }
  int max_h = 1, max_v = 1;
  for (int c = 0; c < n; ++c) {
    max_h = std::max(max_h, SamplingOf(options, c).h);
    max_v = std::max(max_v, SamplingOf(options, c).v);
  }
  // The whole picture in MCUs, shared by all components: 75 x 45 at 4:2:0 takes 5 x 3. Each plane
  // is then padded to that many blocks times its own factors.
  const int64_t mcu_cols = CeilDiv(width, static_cast<int64_t>(max_h) * DCTSIZE);
  const int64_t mcu_rows = CeilDiv(height, static_cast<int64_t>(max_v) * DCTSIZE);
  Padded p;
  for (int c = 0; c < n; ++c) {
    const PlaneSize size = ComponentSize(options, width, height, c);
    if (planes[c].size() != static_cast<size_t>(size.width * size.height)) {
      return Fail("encode: plane " + std::to_string(c) + " has " +
                  std::to_string(planes[c].size()) + " samples, not " + std::to_string(size.width) +
                  " x " + std::to_string(size.height));
    }
    const Sampling s = SamplingOf(options, c);
    const auto stride = static_cast<size_t>(mcu_cols * s.h * DCTSIZE);
    const auto rows = static_cast<size_t>(mcu_rows * s.v * DCTSIZE);
    std::vector<uint8_t> padded(stride * rows);
    for (size_t y = 0; y < rows; ++y) {
      // Rows past the end repeat the last one, and the fill below repeats the last column. A 38 x
      // 23 chroma plane becomes 40 x 24: row 23 copies row 22, and columns 38 and 39 copy column
      // 37.
      const size_t sy = std::min<size_t>(y, size.height - 1);
      const uint8_t* src = planes[c].data() + sy * size.width;
      uint8_t* dst = padded.data() + y * stride;
      std::memcpy(dst, src, size.width);
      std::fill(dst + size.width, dst + stride, src[size.width - 1]);
    }
    p.planes.push_back(std::move(padded));
    p.strides.push_back(stride);
  }
  Encoder e;
  const bool ok = CompressPlanes(e, options, width, height, p);
  return Finish(e, ok);
}

// Draws a repeatable test scene as interleaved samples: smooth noise at several scales, dark
// straight bands, fine grain and slow colour shifts. The same arguments give the same bytes.
std::vector<uint8_t> Pattern(int width, int height, int components, uint32_t seed) {
  // A few straight dark bands, like branches or grass blades across a scene.
  struct Band {
    // A line by its unit normal and its distance from the origin, and how far the band reaches to
    // either side of it.
    double nx, ny, offset, half_width;
  };
  Band bands[6];
  for (int i = 0; i < 6; ++i) {
    const double angle = Lattice(i, 1, seed) * 3.14159265358979;
    bands[i] = {std::cos(angle), std::sin(angle), Lattice(i, 2, seed) * (width + height) * 0.7,
                1.5 + Lattice(i, 3, seed) * 0.01 * (width + height)};
  }
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * components);
  // The added 1 keeps the state from being zero for seed 0; the shift generator below would never
  // leave zero.
  uint64_t noise = seed * 0x9E3779B97F4A7C15ull + 1;
  size_t at = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The weights add up to 1, so l stays within 0 ... 1, with the coarse scales counting most.
      double l = 0.36 * ValueNoise(x, y, 400, seed) + 0.22 * ValueNoise(x, y, 90, seed + 1) +
                 0.18 * ValueNoise(x, y, 19, seed + 2) + 0.14 * ValueNoise(x, y, 4.5, seed + 3) +
                 0.10 * ValueNoise(x, y, 1.7, seed + 4);
      for (const Band& b : bands) {
        // The left side is the pixel's distance from the band's centre line. Where two bands
        // cross, both factors apply.
        if (std::abs(x * b.nx + y * b.ny - b.offset) < b.half_width) l *= 0.45;
      }
      noise ^= noise << 13;
      noise ^= noise >> 7;
      noise ^= noise << 17;
      // Whole steps from -3 to 3. With l in 0 ... 1, luma stays between 17 and 238.
      const double grain = static_cast<double>(noise % 7) - 3;
      const double luma = 20 + 215 * l + grain;
      const double warm = 70 * (ValueNoise(x, y, 700, seed + 5) - 0.5);
      const double green = 50 * (ValueNoise(x, y, 500, seed + 6) - 0.5);
      const double rgb[3] = {luma + warm, luma + green, luma - warm - 0.5 * green};
      // The colour shifts can push a value out of range, and converting such a double to a byte is
      // undefined, so it is clamped first. The fraction is cut off.
      auto byte = [](double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); };
      switch (components) {
        case 1:
          out[at++] = byte(luma);
          break;
        case 3:
          for (double v : rgb) out[at++] = byte(v);
          break;
        default:
          for (int c = 0; c < components; ++c) {
            // The first three components are the inverted RGB values. Any further one is a weak
            // black that grows with darkness: luma 55 gives 60.
            out[at++] = c < 3 ? byte(255 - rgb[c]) : byte(0.3 * (255 - luma));
          }
      }
    }
  }
  return out;
}

}  // namespace velt::prep
