// Times the fused conversion and resize (ResizePlanes) on camera-sized 4:2:0
// pictures against the plain scalar composition (YcbcrRg per pixel, then
// Resize) and against a raw libjpeg decode of the same picture, all in one
// run and side by side.
// Prints milliseconds (best of the rounds) and ratios. Single-threaded.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "prep/prep_internal.h"
#include "prep/encode.h"

namespace velt::prep {
namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Smooth colour fields with sensor-like noise, as an RGB row source.
std::vector<uint8_t> CameraLikeRgb(int w, int h) {
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  uint32_t s = 12345;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Unsigned arithmetic wraps modulo 2^32, and the fixed seed makes the same picture on every
      // run.
      s = s * 1664525 + 1013904223;
      // The top five bits give 0 to 31, so n runs from -16 to 15. The first pixel gets n = -16 and
      // its red is 120 - 16 = 104. The low bits of such a generator repeat after short periods,
      // which would show as a pattern.
      int n = static_cast<int>(s >> 27) - 16;
      uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(
          std::clamp(int(120 + 90 * std::sin(x * 0.003 + y * 0.002)) + n, 0, 255));
      p[1] = static_cast<uint8_t>(
          std::clamp(int(110 + 80 * std::cos(x * 0.005 - y * 0.001)) + n, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(int(90 + 60 * std::sin((x + y) * 0.004)) + n, 0, 255));
    }
  }
  return rgb;
}

// As with any extended libjpeg error manager, mgr must come first, because OnJpegError casts its
// address back to the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// Keeps no message: DecodeRaw just returns false and Run prints a line of its own.
void OnJpegError(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }

// Decodes to the stored component planes (no upsampling, no colour work)
// and fills pic with them as a 4:2:0 picture.
bool DecodeRaw(const std::vector<uint8_t>& file, Picture& pic) {
  jpeg_decompress_struct d;
  JpegError err;
  d.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnJpegError;
  // Set before jpeg_create_decompress, so that an error raised there also has a place to return
  // to.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), file.size());
  jpeg_read_header(&d, TRUE);
  d.raw_data_out = TRUE;
  jpeg_start_decompress(&d);
  const int rows_per_call = d.max_v_samp_factor * DCTSIZE;
  // The arrays and loops are fixed at three components, so the file must have exactly a luma and
  // two chroma planes.
  int64_t stride[3], rows[3];
  size_t offset[3], total = 0;
  for (int ci = 0; ci < 3; ++ci) {
    stride[ci] = d.comp_info[ci].width_in_blocks * DCTSIZE;
    // The last call can fill rows past height_in_blocks, hence the spare v_samp_factor block rows.
    // At 3000 luma rows there are 375 block rows, but 188 calls of 16 rows write up to 3008; (375
    // + 2) * 8 = 3016 holds them.
    rows[ci] = (d.comp_info[ci].height_in_blocks + d.comp_info[ci].v_samp_factor) * DCTSIZE;
    offset[ci] = total;
    total += stride[ci] * rows[ci];
  }
  pic.storage.resize(total);
  std::vector<JSAMPROW> pointers[3];
  while (d.output_scanline < d.output_height) {
    JSAMPARRAY arrays[3];
    for (int ci = 0; ci < 3; ++ci) {
      const int n = d.comp_info[ci].v_samp_factor * DCTSIZE;
      // Scales the full-size scanline to this component's own rows: at scanline 16 of a 4:2:0
      // picture, luma starts at row 16 and chroma at 16 * 1 / 2 = 8.
      const int64_t first =
          int64_t{d.output_scanline} * d.comp_info[ci].v_samp_factor / d.max_v_samp_factor;
      pointers[ci].resize(n);
      for (int k = 0; k < n; ++k)
        pointers[ci][k] = pic.storage.data() + offset[ci] + (first + k) * stride[ci];
      arrays[ci] = pointers[ci].data();
    }
    jpeg_read_raw_data(&d, arrays, rows_per_call);
  }
  pic.kind = Picture::Kind::kYCbCr;
  pic.width = d.output_width;
  pic.height = d.output_height;
  // The chroma subsampling factors, 2 and 2 for 4:2:0, are taken from the first chroma plane and
  // stand for both.
  pic.hs = d.max_h_samp_factor / d.comp_info[1].h_samp_factor;
  pic.vs = d.max_v_samp_factor / d.comp_info[1].v_samp_factor;
  for (int ci = 0; ci < 3; ++ci) {
    // These point into pic.storage, so they are set after its resize, and a later reallocation
    // would leave them dangling.
    pic.plane[ci] = pic.storage.data() + offset[ci];
    pic.stride[ci] = stride[ci];
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return true;
}

// The plain composition: every pixel through YcbcrRg, then Resize per plane.
void PlainPlanes(const Picture& pic, const Box& box, std::vector<uint8_t>& red,
                 std::vector<uint8_t>& green) {
  // The box is half open: x1 and y1 lie just outside it.
  const int64_t bw = box.x1 - box.x0, bh = box.y1 - box.y0;
  std::vector<uint8_t> r(bw * bh), g(bw * bh);
  for (int64_t y = box.y0; y < box.y1; ++y) {
    const uint8_t* luma = pic.plane[0] + y * pic.stride[0];
    // Plane 1's stride serves both chroma planes, so the two must have the same layout.
    const int64_t chroma_row = (y / pic.vs) * pic.stride[1];
    for (int64_t x = box.x0; x < box.x1; ++x) {
      // Chroma is repeated, not interpolated: with hs = 2, pixels 6 and 7 both use sample 3.
      const int64_t c = chroma_row + x / pic.hs;
      RG rg = YcbcrRg(luma[x], pic.plane[1][c], pic.plane[2][c]);
      r[(y - box.y0) * bw + (x - box.x0)] = rg.red;
      g[(y - box.y0) * bw + (x - box.x0)] = rg.green;
    }
  }
  red = Resize(r, bw, bh, model::kFrameWidth, model::kFrameHeight);
  green = Resize(g, bw, bh, model::kFrameWidth, model::kFrameHeight);
}

// Encodes and decodes one synthetic picture, then times each path over it. Returns 1 if the set-up
// fails or if a fused result ever differs from the plain one, so the benchmark also checks
// correctness.
int Run(int w, int h, int rounds) {
  // The writer's defaults: quality 90, 4:2:0, as cameras write them.
  Result<std::vector<uint8_t>> encoded =
      prep::Encode(prep::EncodeOptions{}, w, h, CameraLikeRgb(w, h));
  // A failed encode becomes an empty file, so the one test below covers both failures.
  std::vector<uint8_t> file = encoded ? std::move(*encoded) : std::vector<uint8_t>{};
  Picture pic;
  if (file.empty() || !DecodeRaw(file, pic)) {
    std::fprintf(stderr, "resize_bench: cannot encode or decode %dx%d\n", w, h);
    return 1;
  }
  const Box box = CropBox(w, h);
  const int64_t bw = box.x1 - box.x0, bh = box.y1 - box.y0;
  std::vector<uint8_t> red(model::kPlaneBytes), green(model::kPlaneBytes);
  std::vector<uint8_t> want_red, want_green;
  // Starting values far above any real timing, so the first round replaces them in std::min.
  double decode = 1e30, plain = 1e30, portable = 1e30, avx2 = 1e30;
  const bool has_avx2 = DetectSimd() == Simd::kAvx2;
  bool same = true;
  for (int r = 0; r < rounds; ++r) {
    // A new Picture each round, so the decode time includes allocating the plane storage. The
    // resizes read pic, which was decoded once before the loop.
    Picture scratch;
    auto t0 = Clock::now();
    DecodeRaw(file, scratch);
    auto t1 = Clock::now();
    PlainPlanes(pic, box, want_red, want_green);
    auto t2 = Clock::now();
    ResizePlanesWith(pic, box, red.data(), green.data(), Simd::kPortable);
    auto t3 = Clock::now();
    // Compared after t3, outside the timed spans, and before the AVX2 call overwrites red and
    // green.
    same = same && red == want_red && green == want_green;
    decode = std::min(decode, Millis(t0, t1));
    plain = std::min(plain, Millis(t1, t2));
    portable = std::min(portable, Millis(t2, t3));
    if (has_avx2) {
      auto t4 = Clock::now();
      ResizePlanesWith(pic, box, red.data(), green.data(), Simd::kAvx2);
      auto t5 = Clock::now();
      same = same && red == want_red && green == want_green;
      avx2 = std::min(avx2, Millis(t4, t5));
    }
  }
  // The ratios below use the AVX2 time where the processor has it, else the portable one.
  const double fused = has_avx2 ? avx2 : portable;
  std::printf("%dx%d (%zu bytes, box %lldx%lld)\n", w, h, file.size(), static_cast<long long>(bw),
              static_cast<long long>(bh));
  std::printf("  raw decode                      %8.2f ms\n", decode);
  std::printf("  plain scalar composition        %8.2f ms\n", plain);
  std::printf("  ResizePlanes portable           %8.2f ms\n", portable);
  if (has_avx2) std::printf("  ResizePlanes avx2               %8.2f ms\n", avx2);
  std::printf("  plain / fused                   %8.2f\n", plain / fused);
  // Cost relative to decoding alone: a 10 ms decode with a 5 ms resize gives (10 + 5) / 10 = 1.5.
  std::printf("  (decode + plain) / decode       %8.3f\n", (decode + plain) / decode);
  std::printf("  (decode + fused) / decode       %8.3f\n", (decode + fused) / decode);
  std::printf("  same bytes                      %8s\n", same ? "yes" : "NO");
  return same ? 0 : 1;
}

}  // namespace
}  // namespace velt::prep

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  // Or-ing the results runs all three sizes even after one fails, and the exit code is 1 if any
  // did.
  int failed = 0;
  failed |= velt::prep::Run(1920, 1080, rounds);
  failed |= velt::prep::Run(2560, 1920, rounds);
  failed |= velt::prep::Run(4000, 3000, rounds);
  return failed;
}
