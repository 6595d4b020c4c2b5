// make_jpeg: writes one JPEG picture for end-to-end runs, with a chosen size,
// content, quality, EXIF capture times and, for damaged files, a cut-off end.
// Single-threaded command-line tool; the usage text below lists its options.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/os.h"
#include "prep/exif_segment.h"
#include "prep/encode.h"

namespace velt {
namespace {

constexpr std::string_view kUsage =
    "usage: make_jpeg [options] FILE\n"
    "  -size WxH       picture size in pixels (default 1000x600)\n"
    "  -gray V         one gray component, every sample V (default: -gray 128)\n"
    "  -rgb R,G,B      three components stored as red, green, blue without colour\n"
    "                  transform, every sample of each the given value\n"
    "  -pattern SEED   the camera-like test pattern of SEED, stored as YCbCr\n"
    "  -quality Q      1 ... 100 (default 90)\n"
    "  -original TEXT  EXIF DateTimeOriginal, written as given (\"YYYY:MM:DD hh:mm:ss\")\n"
    "  -datetime TEXT  EXIF DateTime of the first image directory, written as given\n"
    "  -cut N          keep only the first N bytes of the file\n"
    "  -scans N        progressive, in exactly N scans (1 ... 694 gray, 3 ... 2082\n"
    "                  colour), one coefficient bit at a time after each\n"
    "                  component's DC\n"
    "The last of -gray, -rgb and -pattern wins. A constant gray or RGB picture\n"
    "decodes to exactly its values.\n";

// What Parse hands to MakeJpeg; the defaults make a gray picture when only FILE is named. color,
// value and pattern_seed must agree, because Encode learns the colour from the first while Pixels
// takes the number of components from the others: one value for kGray, three for kRGB, a set seed
// for kYCbCr.
struct Request {
  int width = 1000, height = 600;
  prep::Color color = prep::Color::kGray;
  std::vector<uint8_t> value = {128};  // one per component, when not a pattern
  std::optional<uint32_t> pattern_seed;
  int quality = 90;
  std::string original, date_time;
  // Not set means the whole file, so that 0 can ask for an empty one.
  std::optional<int64_t> cut;
  int scans = 0;  // progressive when not 0
  std::string file;
};

// A whole decimal number in [lo, hi], or nothing.
std::optional<int64_t> Number(std::string_view text, int64_t lo, int64_t hi) {
  int64_t v = 0;
  // from_chars takes a minus sign but no plus sign or leading space, and fails on empty text and
  // on values beyond 64 bits. Comparing end with the end of the text refuses trailing characters,
  // so "90%" gives nothing rather than 90.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi)
    return std::nullopt;
  return v;
}

// The parts of text between the separator, each a number in [lo, hi]; nothing
// unless there are exactly count of them.
std::optional<std::vector<int64_t>> Numbers(std::string_view text, char separator, size_t count,
                                            int64_t lo, int64_t hi) {
  std::vector<int64_t> out;
  while (true) {
    // For "1000x600" at is 4, so 1000 is taken and "600" is left. The next find gives npos, substr
    // then takes all the rest, and the loop ends. An empty part, as in "1000x", fails in Number.
    size_t at = text.find(separator);
    std::optional<int64_t> v = Number(text.substr(0, at), lo, hi);
    if (!v) return std::nullopt;
    out.push_back(*v);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  if (out.size() != count) return std::nullopt;
  return out;
}

// Reads the arguments into a request; nothing (after a line on stderr) when
// they are not usable.
std::optional<Request> Parse(const std::vector<std::string_view>& args) {
  Request q;
  auto bad = [](std::string_view what) -> std::optional<Request> {
    std::fprintf(stderr, "make_jpeg: %.*s\n", static_cast<int>(what.size()), what.data());
    return std::nullopt;
  };
  size_t i = 0;
  // Each turn takes an option and its value, so i ends on the first word after the options. The
  // value is taken even when it begins with a dash: "-gray -5" fails on the range of -gray, not as
  // an unknown option. A lone "-" ends the loop and counts as FILE.
  for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
    std::string_view name = args[i];
    if (i + 1 == args.size()) return bad(std::string(name) + " needs a value");
    std::string_view value = args[++i];
    if (name == "-size") {
      std::optional<std::vector<int64_t>> wh = Numbers(value, 'x', 2, 1, 65500);
      if (!wh) return bad("-size wants WxH, got " + std::string(value));
      q.width = static_cast<int>((*wh)[0]);
      q.height = static_cast<int>((*wh)[1]);
    } else if (name == "-gray") {
      std::optional<int64_t> v = Number(value, 0, 255);
      if (!v) return bad("-gray wants 0 ... 255, got " + std::string(value));
      q.color = prep::Color::kGray;
      q.value = {static_cast<uint8_t>(*v)};
      // Pixels prefers a seed, so one left from an earlier -pattern would beat this later -gray.
      q.pattern_seed.reset();
    } else if (name == "-rgb") {
      std::optional<std::vector<int64_t>> rgb = Numbers(value, ',', 3, 0, 255);
      if (!rgb) return bad("-rgb wants R,G,B each 0 ... 255, got " + std::string(value));
      q.color = prep::Color::kRGB;
      q.value.clear();
      for (int64_t v : *rgb) q.value.push_back(static_cast<uint8_t>(v));
      q.pattern_seed.reset();
    } else if (name == "-pattern") {
      std::optional<int64_t> v = Number(value, 0, UINT32_MAX);
      if (!v) return bad("-pattern wants a seed 0 ... 4294967295, got " + std::string(value));
      q.color = prep::Color::kYCbCr;
      q.pattern_seed = static_cast<uint32_t>(*v);
    } else if (name == "-quality") {
      std::optional<int64_t> v = Number(value, 1, 100);
      if (!v) return bad("-quality wants 1 ... 100, got " + std::string(value));
      q.quality = static_cast<int>(*v);
    } else if (name == "-original") {
      q.original = value;
    } else if (name == "-datetime") {
      q.date_time = value;
    } else if (name == "-cut") {
      std::optional<int64_t> v = Number(value, 0, INT64_MAX);
      if (!v) return bad("-cut wants a byte count, got " + std::string(value));
      q.cut = *v;
    } else if (name == "-scans") {
      // The range for gray is narrower, but a later option may still change the colour, so only
      // the widest range is checked here.
      std::optional<int64_t> v = Number(value, 1, 2082);
      if (!v) return bad("-scans wants 1 ... 2082, got " + std::string(value));
      q.scans = static_cast<int>(*v);
    } else {
      return bad("unknown option " + std::string(name));
    }
  }
  // Catches a missing FILE, where i equals args.size(), as well as words after it, such as options
  // placed behind FILE.
  if (i + 1 != args.size()) return bad("wants exactly one FILE after the options");
  q.file = args[i];
  return q;
}

// The picture's interleaved samples, row-major.
std::vector<uint8_t> Pixels(const Request& q) {
  if (q.pattern_seed) return prep::Pattern(q.width, q.height, 3, *q.pattern_seed);
  // Widened before multiplying: 65500 x 65500 is 4290250000, more than a 32-bit int holds.
  const size_t count = static_cast<size_t>(q.width) * static_cast<size_t>(q.height);
  std::vector<uint8_t> px;
  px.reserve(count * q.value.size());
  for (size_t n = 0; n < count; ++n) px.insert(px.end(), q.value.begin(), q.value.end());
  return px;
}

// Returns the exit code, 0 or, after a line on stderr, 1. Encoding and cutting happen in memory
// before the file is created, so a request that Encode refuses never touches FILE.
int MakeJpeg(const Request& q) {
  prep::EncodeOptions opt;
  opt.color = q.color;
  opt.quality = q.quality;
  opt.progressive = q.scans > 0;
  opt.scans = q.scans;
  // One text is enough for a segment; ExifSegment then gets the other one empty. 0xE1 is JPEG's
  // APP1 marker, under which EXIF data is stored.
  if (!q.original.empty() || !q.date_time.empty()) {
    opt.segments.push_back({0xE1, prep::ExifSegment(q.original, q.date_time)});
  }
  Result<std::vector<uint8_t>> jpeg = prep::Encode(opt, q.width, q.height, Pixels(q));
  if (!jpeg) {
    std::fprintf(stderr, "make_jpeg: %s\n", jpeg.error().message.c_str());
    return 1;
  }
  // Only shortens, since resize to a larger size would append zero bytes: a picture of 5000 bytes
  // stays whole with -cut 9000.
  if (q.cut && static_cast<uint64_t>(*q.cut) < jpeg->size()) jpeg->resize(*q.cut);

  Result<os::File> f = os::CreateFile(os::PathFromText(q.file), {.mode = 0666});
  if (!f) {
    std::fprintf(stderr, "make_jpeg: %s\n", f.error().message.c_str());
    return 1;
  }
  Result<> w =
      f->Write(std::string_view(reinterpret_cast<const char*>(jpeg->data()), jpeg->size()));
  // Close runs even after a failed write, and its result counts too, since a file system may
  // report a write error only then.
  Result<> c = f->Close();
  if (!w || !c) {
    std::fprintf(stderr, "make_jpeg: %s\n", (!w ? w.error() : c.error()).message.c_str());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace velt

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  for (std::string_view a : args) {
    // Looked for in every position before parsing, so help wins over mistakes elsewhere in the
    // line.
    if (a == "-h" || a == "-help" || a == "--help") {
      std::fwrite(velt::kUsage.data(), 1, velt::kUsage.size(), stdout);
      return 0;
    }
  }
  std::optional<velt::Request> q = velt::Parse(args);
  if (!q) {
    std::fwrite(velt::kUsage.data(), 1, velt::kUsage.size(), stderr);
    return 2;
  }
  return velt::MakeJpeg(*q);
}
