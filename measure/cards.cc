// The benchmarks' cached pictures and linked cards. Pictures that are
// missing are made on parallel threads, each writing its own file.
#include "measure/cards.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "base/os.h"
#include "base/parallel_for.h"
#include "prep/exif_segment.h"
#include "prep/encode.h"

namespace velt::measure {
namespace fs = std::filesystem;

namespace {

// The number k fixes both the capture time and the scene seed, so a picture made again for the
// same k and size asks for the same content. For k = 30 at width 1920 the seed is 5000 + 2910 +
// 1920 = 9830.
Result<> WritePicture(const fs::path& path, CardPictureSize size, int k) {
  prep::EncodeOptions o;  // YCbCr with libjpeg's default 4:2:0, baseline
  o.quality = 90;
  char when[32];
  // The remainders keep the date valid for any k from 0 up: the day stays within 1 to 28. k = 30
  // gives "2026:06:03 08:30:30".
  std::snprintf(when, sizeof when, "2026:06:%02d 08:%02d:%02d", 1 + k % 28, k % 60, (7 * k) % 60);
  o.segments.push_back({0xE1, prep::ExifSegment(when, when)});
  const uint32_t seed = 5000 + 97 * static_cast<uint32_t>(k) + static_cast<uint32_t>(size.width);
  Result<std::vector<uint8_t>> jpeg =
      prep::Encode(o, size.width, size.height, prep::Pattern(size.width, size.height, 3, seed));
  if (!jpeg) return Wrap("encode " + os::PathText(path), jpeg.error());

  // CachedPictures takes any file under the final name as finished, so that name may appear only
  // after the write and the close have both succeeded.
  fs::path tmp = path;
  tmp += ".tmp";
  Result<os::File> f = os::CreateFile(tmp, {.mode = 0644});
  if (!f) return std::unexpected(f.error());
  if (Result<> w =
          f->Write(std::string_view(reinterpret_cast<const char*>(jpeg->data()), jpeg->size()));
      !w) {
    return w;
  }
  if (Result<> c = f->Close(); !c) return c;
  return os::ReplaceFile(tmp, path);
}

}  // namespace

std::string CardPictureSize::Name() const {
  return std::to_string(width) + "x" + std::to_string(height);
}

Result<std::vector<std::string>> CachedPictures(const fs::path& folder, CardPictureSize size,
                                                int distinct, std::FILE* messages) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Fail("create " + os::PathText(folder) + ": " + ec.message());

  std::vector<std::string> paths;
  std::vector<int> missing;
  for (int k = 0; k < distinct; ++k) {
    const fs::path p = folder / (size.Name() + "_" + std::to_string(k) + ".jpg");
    paths.push_back(os::PathText(p));
    // An error while looking also yields false, so such a picture counts as missing and is made.
    if (!fs::exists(p, ec)) missing.push_back(k);
  }
  if (missing.empty()) return paths;

  if (messages != nullptr) {
    std::fprintf(messages, "making %zu pictures of %s in %s\n", missing.size(), size.Name().c_str(),
                 os::PathText(folder).c_str());
  }
  // Each call writes only its own slot, so the threads need no lock. The scan below reports the
  // failure with the lowest picture number; pictures that did succeed stay for the next run.
  std::vector<Result<>> results(missing.size());
  base::ParallelFor(missing.size(), os::ProcessorCount(), [&](size_t m) {
    results[m] = WritePicture(paths[static_cast<size_t>(missing[m])], size, missing[m]);
  });
  for (const Result<>& r : results) {
    if (!r) return std::unexpected(r.error());
  }
  return paths;
}

Result<fs::path> LinkedCard(const std::vector<std::string>& pictures, int count) {
  if (pictures.empty()) return Fail("no pictures to link");
  const fs::path first = os::PathFromText(pictures[0]);
  // The card's name comes from the first picture and the count: 1920x1080_0.jpg with 500 names
  // gives card_1920x1080_0_500.
  const fs::path card =
      first.parent_path() / ("card_" + first.stem().string() + "_" + std::to_string(count));
  std::error_code ec;
  fs::create_directories(card, ec);
  if (ec) return Fail("create " + os::PathText(card) + ": " + ec.message());
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%05d.JPG", i + 1);
    const fs::path link = card / name;
    // Names already there are kept, so a card left half made is filled up by the next call.
    if (fs::exists(link, ec)) continue;
    // With three pictures, i = 4 links IMG_00005.JPG to pictures[1].
    fs::create_hard_link(os::PathFromText(pictures[static_cast<size_t>(i) % pictures.size()]), link,
                         ec);
    if (ec) return Fail("link " + os::PathText(link) + ": " + ec.message());
  }
  return card;
}

std::vector<std::string> Cycle(const std::vector<std::string>& files, size_t count) {
  std::vector<std::string> out;
  out.reserve(count);
  // Testing for empty files here also keeps the remainder from dividing by zero; the result is
  // then empty.
  for (size_t i = 0; i < count && !files.empty(); ++i) out.push_back(files[i % files.size()]);
  return out;
}

}  // namespace velt::measure
