// A JPEG writer for tests, benchmarks and tools, on libjpeg's compressor:
// any sampling factors, baseline or progressive, restart markers, gray,
// YCbCr, RGB, Adobe CMYK and YCCK, extra marker segments, and a
// camera-like test pattern. Functions without shared state; concurrent
// calls need no coordination. (Namespace testjpeg, not testing, so that it
// never hides GoogleTest's ::testing inside namespace velt.)
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"

namespace velt::prep {

// How the file stores its components.
enum class Color {
  kGray,   // one component, JFIF header
  kYCbCr,  // three components Y Cb Cr, JFIF header
  kRGB,    // three components R G B, Adobe header with transform 0
  kCMYK,   // four components C M Y K, Adobe header with transform 0
  kYCCK,   // four components Y Cb Cr K, Adobe header with transform 2
};

// The number of components a file of this colour has.
int Components(Color color);

struct Sampling {
  int h = 1, v = 1;  // 1 ... 4
};

// A marker segment written after the header marker: 0xE0 ... 0xEF for
// APPn, 0xFE for a comment. bytes is the payload (at most 65533 bytes),
// without marker and length, e.g. "Exif\0\0" and a TIFF block for EXIF.
struct MarkerSegment {
  int marker = 0xE1;
  std::string bytes;
};

struct EncodeOptions {
  Color color = Color::kYCbCr;
  // One entry per component; empty means libjpeg's defaults (2x2, 1x1, 1x1
  // for kYCbCr, 2x2, 1x1, 1x1, 2x2 for kYCCK, 1x1 for every other).
  std::vector<Sampling> sampling;
  int quality = 90;  // 1 ... 100
  bool progressive = false;
  // With progressive: 0 for libjpeg's simple progression, otherwise a script
  // of exactly this many scans (components ... 2082 for YCbCr): first each
  // component's DC, then one coefficient at a time in successive-approximation
  // steps of one bit, as a crafted file spreads its data over many scans.
  int scans = 0;
  int restart_interval = 0;  // MCUs between restart markers; 0 writes none
  bool header = true;        // write the JFIF or Adobe header marker
  std::vector<MarkerSegment> segments;
};

struct PlaneSize {
  int64_t width = 0, height = 0;
};

// The stored size of component c of a width x height picture: its sampling
// factors over the largest ones, rounded up (libjpeg's downsampled size).
PlaneSize ComponentSize(const EncodeOptions& options, int width, int height, int c);

// Encodes width x height interleaved pixels, row-major without padding:
// gray samples for kGray; R G B for kYCbCr (libjpeg converts and
// downsamples) and kRGB; C M Y K as stored for kCMYK and kYCCK (Adobe's
// files store 255 for no ink). Fails with libjpeg's message, or when pixels
// has the wrong size.
Result<std::vector<uint8_t>> Encode(const EncodeOptions& options, int width, int height,
                                    std::span<const uint8_t> pixels);

// Encodes component planes exactly as stored, without colour conversion or
// downsampling: planes[c] holds ComponentSize(options, width, height, c)
// samples, row-major. Fails with libjpeg's message, or when a plane has
// the wrong size.
Result<std::vector<uint8_t>> EncodePlanes(const EncodeOptions& options, int width, int height,
                                          const std::vector<std::vector<uint8_t>>& planes);

// A camera-like picture of width x height pixels, components bytes each,
// row-major: shading and texture at several scales, a few hard edges, fine
// sensor noise; colour varies slowly as in real scenes. The same seed gives
// the same pixels.
std::vector<uint8_t> Pattern(int width, int height, int components, uint32_t seed);

}  // namespace velt::prep
