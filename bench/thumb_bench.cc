// Thumbnails per second against libjpeg-turbo's full-size decode of the
// same files, on one thread and on every core, for camera-like pictures of
// 1920 x 1080 and 4000 x 3000 (measure/cards.h, cached in BUILD/bench-cache).
//
//   thumb_bench [reps]
//
// Per size and thread count, in alternating rounds: raw, libjpeg-turbo
// decoding each whole file to its component planes (bench/raw_decode.h);
// scaled, libjpeg-turbo alone decoding each file to RGB at the DCT scale a
// thumbnail uses (the part of the thumbnail that the resample and the
// encoding come on top of); thumb, reading each file and MakeThumbnail in
// memory. Both read the files
// from disk through the page cache, threads taking files from a shared
// counter. Then, on every core, UpdateThumbnail into an empty folder (with
// its temporary file, flush and rename per thumbnail) and again over the
// thumbnails it made (all up to date). Figures are medians of the rounds;
// the ratio is thumb / raw per round, with its range.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "base/os.h"
#include "measure/cards.h"
#include "measure/measure.h"
#include "bench/raw_decode.h"
#include "prep/prep.h"
#include "prep/prep_internal.h"
#include "prep/thumbnail.h"

namespace velt::bench {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Die(const std::string& message) {
  std::fprintf(stderr, "thumb_bench: %s\n", message.c_str());
  std::exit(1);
}

// Runs job(i) for every index below count on `threads` threads taking
// indexes from a shared counter; dies with the first error.
template <class Job>
void ForAll(size_t count, int threads, const Job& job) {
  std::atomic<size_t> next{0};
  std::vector<Result<>> results(static_cast<size_t>(threads));
  {
    std::vector<std::jthread> workers;
    for (size_t w = 0; w < results.size(); ++w) {
      workers.emplace_back([&, w] {
        for (size_t i; (i = next++) < count;) {
          results[w] = job(i);
          if (!results[w]) return;
        }
      });
    }
  }
  for (const Result<>& r : results) {
    if (!r) Die(r.error().message);
  }
}

Result<> Thumb(const std::string& file) {
  Result<std::string> data = os::ReadFile(os::PathFromText(file), prep::kMaxFileBytes);
  if (!data) return std::unexpected(data.error());
  Result<prep::Thumbnail> thumb = prep::MakeThumbnail(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data->data()), data->size()));
  if (!thumb) return Wrap(file, thumb.error());
  return {};
}

// libjpeg-turbo decoding a valid file to RGB rows at the thumbnail's scale,
// keeping nothing.
Result<> ScaledDecode(const std::string& file) {
  Result<std::string> data = os::ReadFile(os::PathFromText(file), prep::kMaxFileBytes);
  if (!data) return std::unexpected(data.error());
  jpeg_decompress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(data->data()), data->size());
  jpeg_read_header(&c, TRUE);
  const prep::ThumbnailSize size = prep::ThumbnailSizeOf(c.image_width, c.image_height);
  c.scale_num = 1;
  c.scale_denom = static_cast<unsigned>(
      prep::ThumbnailScale(c.image_width, c.image_height, size.width, size.height));
  c.out_color_space = JCS_RGB;
  jpeg_start_decompress(&c);
  std::vector<unsigned char> row(size_t{c.output_width} * 3);
  JSAMPROW rows[1] = {row.data()};
  while (c.output_scanline < c.output_height) jpeg_read_scanlines(&c, rows, 1);
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  return {};
}

void PrintRow(const char* what, const std::vector<measure::Sample>& samples) {
  const measure::Sample m = Median(samples);
  std::printf("  %-34s %8.1f img/s %8.2f cpu ms/img\n", what, m.rate, m.cpu_ms);
}

}  // namespace
}  // namespace velt::bench

int main(int argc, char** argv) {
  using namespace velt;
  using namespace velt::bench;
  const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int cores = os::ProcessorCount();
  const fs::path cache = VELT_BENCH_CACHE;
  std::printf("thumb_bench: %d rounds, %d cores, thumbnails %d px wide at quality %d\n", reps,
              cores, prep::kThumbnailWidth, prep::kThumbnailQuality);

  for (measure::CardPictureSize size :
       {measure::CardPictureSize{1920, 1080}, measure::CardPictureSize{4000, 3000}}) {
    Result<std::vector<std::string>> pictures = measure::CachedPictures(cache, size, 12);
    if (!pictures) Die(pictures.error().message);
    std::printf("\n%s (%zu distinct files)\n", size.Name().c_str(), pictures->size());
    for (int threads : {1, cores}) {
      const size_t count = std::max<size_t>(24, 6 * static_cast<size_t>(threads));
      const std::vector<std::string> files = measure::Cycle(*pictures, count);
      auto raw = [&] {
        return measure::Measure(files.size(), [&] {
          if (Result<> r = RawDecodeAll(files, threads); !r) Die(r.error().message);
        });
      };
      auto thumb = [&] {
        return measure::Measure(files.size(), [&] {
          ForAll(files.size(), threads, [&](size_t i) { return Thumb(files[i]); });
        });
      };
      auto scaled = [&] {
        return measure::Measure(files.size(), [&] {
          ForAll(files.size(), threads, [&](size_t i) { return ScaledDecode(files[i]); });
        });
      };
      const std::vector<std::vector<measure::Sample>> s =
          measure::Alternate(reps, {raw, scaled, thumb});
      const measure::Ratio ratio = RateRatio(s[2], s[0]);
      std::printf(" %d thread%s, %zu files per round\n", threads, threads == 1 ? "" : "s",
                  files.size());
      PrintRow("raw: full-size libjpeg decode", s[0]);
      PrintRow("scaled: libjpeg at the thumb's scale", s[1]);
      PrintRow("thumb: read + MakeThumbnail", s[2]);
      std::printf("  thumb / raw %.2f (%.2f ... %.2f)\n", ratio.median, ratio.low, ratio.high);
    }

    // Thumbnail files: made into an empty folder, then all found up to date.
    const fs::path out = cache / ("thumbs_" + size.Name());
    const std::vector<std::string>& files = *pictures;
    std::vector<measure::Sample> made, reused;
    for (int r = 0; r < reps; ++r) {
      std::error_code ec;
      fs::remove_all(out, ec);
      fs::create_directories(out, ec);
      if (ec) Die("create " + os::PathText(out) + ": " + ec.message());
      for (std::vector<measure::Sample>* samples : {&made, &reused}) {
        samples->push_back(measure::Measure(files.size(), [&] {
          ForAll(files.size(), cores, [&](size_t i) -> Result<> {
            const fs::path source = os::PathFromText(files[i]);
            Result<prep::ThumbnailFile> t = prep::UpdateThumbnail(source, out / source.filename());
            if (!t) return std::unexpected(t.error());
            return {};
          });
        }));
      }
    }
    std::printf(" %d threads, %zu files per round\n", cores, files.size());
    PrintRow("UpdateThumbnail, none there", made);
    PrintRow("UpdateThumbnail, all up to date", reused);
  }
  return 0;
}
