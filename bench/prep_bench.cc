// The cost of LoadBytes beside libjpeg-turbo's own decoding to raw
// component planes, on the same camera-like files in one run, and the
// memory one LoadBytes call holds at its peak. Single-threaded.
//
//   prep_bench [repetitions]
//
// Columns, medians of the repetitions (the last two from the fastest of
// each, less disturbed by other work on the machine): raw (a) is
// libjpeg-turbo alone decoding the whole file to its planes; Decode is
// prep's decoder keeping the whole picture, Bands the same decoder handing
// out one band of rows at a time to a sink that keeps nothing (as LoadBytes
// uses it); LoadBytes (b) is the whole preparation; LoadInto (c) the same
// into one frame buffer used again for every call, as the pipeline's
// readers run it; raw box is libjpeg-turbo alone stopping at the crop box's
// bottom row, a bound on what skipping the rows below could save. Ratios
// are to raw (a).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bench/heap_peak.h"
#include "prep/picture.h"
#include "prep/prep.h"
#include "prep/prep_internal.h"
#include "prep/encode.h"

namespace {

using Clock = std::chrono::steady_clock;

// libjpeg-turbo decoding a file to its component planes and nothing else:
// raw-data mode into freshly allocated, uninitialised planes. Stops after
// row `rows` when that is below the picture's height. Valid files only.
size_t RawDecode(const std::vector<uint8_t>& file, JDIMENSION rows = ~JDIMENSION{0}) {
  jpeg_decompress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, file.data(), file.size());
  jpeg_read_header(&c, TRUE);
  c.raw_data_out = TRUE;
  c.out_color_space = c.jpeg_color_space;
  jpeg_start_decompress(&c);
  const size_t mcu_cols = (c.image_width + c.max_h_samp_factor * 8 - 1) / (c.max_h_samp_factor * 8);
  std::unique_ptr<uint8_t[]> planes[3];
  size_t stride[3];
  for (int ci = 0; ci < c.num_components; ++ci) {
    stride[ci] = mcu_cols * c.comp_info[ci].h_samp_factor * 8;
    planes[ci].reset(
        new uint8_t[stride[ci] * c.total_iMCU_rows * c.comp_info[ci].v_samp_factor * 8]);
  }
  JSAMPROW row_ptrs[3][32];
  JSAMPARRAY image[3];
  const JDIMENSION lines = c.max_v_samp_factor * 8;
  const JDIMENSION last = std::min(rows, c.output_height);
  for (size_t imcu = 0; c.output_scanline < last; ++imcu) {
    for (int ci = 0; ci < c.num_components; ++ci) {
      const int n = c.comp_info[ci].v_samp_factor * 8;
      for (int r = 0; r < n; ++r) row_ptrs[ci][r] = planes[ci].get() + (imcu * n + r) * stride[ci];
      image[ci] = row_ptrs[ci];
    }
    jpeg_read_raw_data(&c, image, lines);
  }
  if (last == c.output_height) jpeg_finish_decompress(&c);
  const size_t sample = planes[0][0];
  jpeg_destroy_decompress(&c);
  return sample;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{1920, 1080}, {2560, 1920}, {4000, 3000}};

  std::printf("prep_bench: %d repetitions, medians in ms, one thread\n", reps);
  std::printf("%-11s %7s  %8s %8s %9s %9s %9s %8s  %6s %6s %6s %6s %6s  %9s %9s\n", "picture",
              "file KB", "raw (a)", "Decode", "Bands", "LoadBytes", "LoadInto", "raw box", "b / a",
              "c / a", "Dec/a", "Bnd/a", "box/a", "b/a (min)", "c/a (min)");
  std::vector<std::string> memory_lines;
  size_t sink = 0;
  for (const Size& s : sizes) {
    velt::prep::EncodeOptions o;  // YCbCr 4:2:0, baseline
    o.quality = 90;
    std::vector<uint8_t> file;
    {
      auto encoded = velt::prep::Encode(o, s.w, s.h, velt::prep::Pattern(s.w, s.h, 3, 42));
      if (!encoded) {
        std::fprintf(stderr, "prep_bench: %s\n", encoded.error().message.c_str());
        return 1;
      }
      file = std::move(*encoded);
    }
    const auto box_rows = static_cast<JDIMENSION>(velt::prep::CropBox(s.w, s.h).y1);

    std::vector<double> a, dec, bnd, b, into, box;
    std::vector<uint8_t> frame(velt::model::kFrameBytes);
    for (int r = 0; r < reps; ++r) {
      auto t0 = Clock::now();
      sink += RawDecode(file);
      auto t1 = Clock::now();
      auto pic = velt::prep::Decode(file);
      auto t2 = Clock::now();
      if (!pic) {
        std::fprintf(stderr, "prep_bench: %s\n", pic.error().message.c_str());
        return 1;
      }
      sink += pic->storage[0];
      pic = velt::Result<velt::prep::Picture>(velt::prep::Picture{});
      auto t3 = Clock::now();
      velt::Result<> bands = velt::prep::DecodeBands(
          file,
          [&](const velt::prep::Picture& band, int64_t, int64_t) { sink += band.plane[0][0]; });
      auto t4 = Clock::now();
      if (!bands) return 1;
      auto t5 = Clock::now();
      auto planes = velt::prep::LoadBytes(file);
      auto t6 = Clock::now();
      if (!planes) return 1;
      sink += planes->red[0];
      auto t7 = Clock::now();
      sink += RawDecode(file, box_rows);
      auto t8 = Clock::now();
      auto size = velt::prep::LoadInto(file, frame);
      auto t9 = Clock::now();
      if (!size) return 1;
      sink += frame[0];
      a.push_back(Ms(t1 - t0));
      dec.push_back(Ms(t2 - t1));
      bnd.push_back(Ms(t4 - t3));
      b.push_back(Ms(t6 - t5));
      box.push_back(Ms(t8 - t7));
      into.push_back(Ms(t9 - t8));
    }
    const double ma = Median(a);
    char name[32];
    std::snprintf(name, sizeof name, "%dx%d", s.w, s.h);
    std::printf(
        "%-11s %7zu  %8.2f %8.2f %9.2f %9.2f %9.2f %8.2f  %6.3f %6.3f %6.3f %6.3f %6.3f  %9.3f "
        "%9.3f\n",
        name, file.size() / 1024, ma, Median(dec), Median(bnd), Median(b), Median(into),
        Median(box), Median(b) / ma, Median(into) / ma, Median(dec) / ma, Median(bnd) / ma,
        Median(box) / ma, Least(b) / Least(a), Least(into) / Least(a));

    // Peak of the bytes alive during one call, beyond what was alive before.
    size_t picture_bytes = 0;
    {
      auto pic = velt::prep::Decode(file);
      picture_bytes = pic->storage.size();
    }
    const int64_t before = velt::bench::LiveHeapBytes();
    velt::bench::ResetHeapPeak();
    {
      auto planes = velt::prep::LoadBytes(file);
      sink += planes->green[0];
    }
    const double peak = static_cast<double>(velt::bench::PeakHeapBytes() - before);
    const double results = 2.0 * velt::model::kPlaneBytes;
    char line[200];
    std::snprintf(line, sizeof line,
                  "%-11s picture %6.2f MB, peak of one LoadBytes %6.2f MB = %.3f x picture + "
                  "results",
                  name, picture_bytes / 1e6, peak / 1e6, (peak - results) / picture_bytes);
    memory_lines.push_back(line);
  }
  std::printf("\nmemory (operator new; libjpeg's own row buffers not included)\n");
  for (const std::string& l : memory_lines) std::printf("%s\n", l.c_str());
  return sink == 1 ? 2 : 0;
}
