// make_card FOLDER [SCALE]: writes a sample camera-trap card of camera-like
// JPEGs under FOLDER/DCIM: several cameras taking bursts of pictures with EXIF
// capture times, animals (red-brown, dark and middle-brown shapes in front of
// vegetation) in some bursts, a camera whose clock was never set (its times
// repeat), a picture without EXIF and a damaged picture. SCALE (default 1)
// multiplies the number of bursts.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/os.h"
#include "prep/exif_segment.h"
#include "prep/encode.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

enum class Animal { kNone, kFox, kBoar, kDeer };

struct Colour {
  int r, g, b;
};

// The colour of each kind of animal, as the demonstration model sees it.
Colour Coat(Animal a) {
  switch (a) {
    case Animal::kFox:
      return {205, 95, 40};
    case Animal::kBoar:
      return {72, 44, 36};
    case Animal::kDeer:
      return {150, 108, 70};
    case Animal::kNone:
      break;
  }
  return {0, 0, 0};
}

// Vegetation: a camera's fixed view (the writer's camera-like texture) pulled
// toward green, with fresh sensor noise, and an animal drawn as an ellipse at
// (cx, cy) when there is one.
std::vector<uint8_t> Scene(const std::vector<uint8_t>& view, int w, int h, uint32_t seed,
                           Animal animal, double cx, double cy, bool night) {
  std::vector<uint8_t> px = view;
  const Colour c = Coat(animal);
  const double rx = 0.22 * w, ry = 0.2 * h;
  std::mt19937 noise(seed);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
      int lum =
          std::clamp((p[0] + 2 * p[1] + p[2]) / 4 + static_cast<int>(noise() % 9) - 4, 0, 255);
      int r = lum * 7 / 10, g = std::min(255, lum * 11 / 10 + 10), b = lum * 6 / 10;
      if (night) r = g = b = lum / 2;
      double dx = (x - cx) / rx, dy = (y - cy) / ry;
      if (animal != Animal::kNone && dx * dx + dy * dy <= 1.0) {
        int shade = static_cast<int>(noise() % 21) - 10;
        r = std::clamp(c.r + shade, 0, 255);
        g = std::clamp(c.g + shade, 0, 255);
        b = std::clamp(c.b + shade, 0, 255);
      }
      p[0] = static_cast<uint8_t>(r);
      p[1] = static_cast<uint8_t>(g);
      p[2] = static_cast<uint8_t>(b);
    }
  }
  return px;
}

std::string ExifText(int64_t t) {
  std::chrono::sys_seconds s{std::chrono::seconds(t)};
  auto day = std::chrono::floor<std::chrono::days>(s);
  std::chrono::year_month_day ymd{day};
  std::chrono::hh_mm_ss hms{s - day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d:%02u:%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

Result<> WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  Result<os::File> f = os::CreateFile(path, {.mode = 0666});
  if (!f) return std::unexpected(f.error());
  Result<> w =
      f->Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  Result<> c = f->Close();
  return !w ? w : c;
}

// Writes an encoded picture to path; false, after a line on stderr, when it
// could not be encoded or written.
bool Save(const fs::path& path, const Result<std::vector<uint8_t>>& jpeg) {
  Result<> r = jpeg ? WriteFile(path, *jpeg) : Result<>(std::unexpected(jpeg.error()));
  if (!r) std::fprintf(stderr, "make_card: %s\n", r.error().message.c_str());
  return r.has_value();
}

struct Camera {
  std::string folder;
  int width, height;
  bool clock_unset;
};

}  // namespace

int MakeCard(const fs::path& root, int scale) {
  const Camera cameras[] = {
      {"DCIM/100RECNX", 1920, 1080, false},
      {"DCIM/101RECNX", 1920, 1080, false},
      {"DCIM/102_WOOD", 2560, 1920, false},
      {"DCIM/103_UNSET", 1920, 1080, true},
  };
  std::mt19937 rng(20260614);
  int written = 0;
  for (size_t ci = 0; ci < std::size(cameras); ++ci) {
    const Camera& cam = cameras[ci];
    std::error_code ec;
    fs::create_directories(root / cam.folder, ec);
    if (ec) {
      std::fprintf(stderr, "make_card: %s: %s\n", os::PathText(root / cam.folder).c_str(),
                   ec.message().c_str());
      return 1;
    }
    const std::vector<uint8_t> view = prep::Pattern(cam.width, cam.height, 3, 1000 + ci);
    int64_t t = 1781337600 + static_cast<int64_t>(ci) * 3600;  // 2026-06-13 08:00 UTC and later
    int number = 1;
    const int bursts = 14 * scale;
    for (int burst = 0; burst < bursts; ++burst) {
      // About half of the triggers are wind or light; the rest show one of
      // the animals, moving a little between the pictures of a burst.
      Animal animal = Animal::kNone;
      switch (rng() % 6) {
        case 0:
          animal = Animal::kFox;
          break;
        case 1:
          animal = Animal::kBoar;
          break;
        case 2:
          animal = Animal::kDeer;
          break;
        default:
          break;
      }
      const int shots = 3 + static_cast<int>(rng() % 3);
      double cx = cam.width * (0.25 + 0.5 * (rng() % 100) / 100.0);
      const double cy = cam.height * 0.55;
      const bool night = (burst % 5) == 4;
      for (int s = 0; s < shots; ++s) {
        std::vector<uint8_t> px = Scene(view, cam.width, cam.height, rng(), animal, cx, cy, night);
        cx += cam.width * 0.03;
        prep::EncodeOptions opt;
        opt.quality = 88;
        // An unset clock starts again from the same reading at every power-up.
        const int64_t when = cam.clock_unset ? 946684800 + 86400 * 3650 + s : t + s;
        opt.segments.push_back({0xE1, prep::ExifSegment(ExifText(when), ExifText(when))});
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", number++);
        if (!Save(root / cam.folder / name, prep::Encode(opt, cam.width, cam.height, px))) {
          return 1;
        }
        ++written;
      }
      t += 600 + static_cast<int64_t>(rng() % 7200);
    }
  }
  // A picture a camera wrote without EXIF, and one cut short when the card
  // was pulled out.
  std::vector<uint8_t> px =
      Scene(prep::Pattern(1280, 720, 3, 7), 1280, 720, 7, Animal::kDeer, 640, 400, false);
  if (!Save(root / "DCIM/100RECNX/NOEXIF.JPG", prep::Encode({}, 1280, 720, px))) return 1;
  prep::EncodeOptions timed;
  timed.segments.push_back({0xE1, prep::ExifSegment("2026:06:14 21:13:05")});
  Result<std::vector<uint8_t>> cut = prep::Encode(timed, 1280, 720, px);
  if (cut) cut->resize(cut->size() / 3);
  if (!Save(root / "DCIM/101RECNX/CUT_0001.JPG", cut)) return 1;
  written += 2;
  std::fprintf(stderr, "make_card: %d pictures under %s\n", written, os::PathText(root).c_str());
  return 0;
}

}  // namespace velt

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_card FOLDER [SCALE]\n");
    return 2;
  }
  int scale = argc == 3 ? std::atoi(argv[2]) : 1;
  return velt::MakeCard(argv[1], scale < 1 ? 1 : scale);
}
