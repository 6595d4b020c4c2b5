// Reading the capture time from a JPEG file's EXIF block. Stateless; every
// offset taken from the file is compared with the buffer's size in 64 bits
// before any byte at it is read.
#include "prep/exif.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <iterator>

namespace velt::prep {
namespace {

constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

constexpr uint16_t kTagDateTime = 306;            // IFD0: the fallback date
constexpr uint16_t kTagExifIfd = 34665;           // IFD0: the Exif sub-directory
constexpr uint16_t kTagDateTimeOriginal = 36867;  // Exif sub-directory: the capture date

constexpr size_t kDateBytes = 19;  // "YYYY:MM:DD hh:mm:ss"

// True when [o, o + size) lies within n bytes; o + size cannot overflow.
bool Fits(uint64_t o, uint64_t size, size_t n) { return o + size <= n; }

// The 16- or 32-bit number at at in t's byte order. REQUIRES: it fits.
uint32_t Number(const TiffBlock& t, size_t at, size_t bytes) {
  uint32_t v = 0;
  for (size_t k = 0; k < bytes; ++k) {
    size_t from = t.order == std::endian::big ? k : bytes - 1 - k;
    v = (v << 8) | t.data[at + from];
  }
  return v;
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The two-digit number at text[i], or -1.
int TwoDigits(std::span<const uint8_t> text, size_t i) {
  if (i + 2 > text.size() || !IsDigit(text[i]) || !IsDigit(text[i + 1])) return -1;
  return (text[i] - '0') * 10 + (text[i + 1] - '0');
}

int DaysIn(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Parses exactly the 19 bytes of text as YYYY:MM:DD, one or more spaces,
// h or hh, :mm:ss. nullopt on any deviation.
std::optional<CaptureTime> ParseDate(std::span<const uint8_t> text) {
  for (size_t i = 0; i < 4; ++i) {
    if (!IsDigit(text[i])) return std::nullopt;
  }
  int year =
      (text[0] - '0') * 1000 + (text[1] - '0') * 100 + (text[2] - '0') * 10 + (text[3] - '0');
  if (text[4] != ':') return std::nullopt;
  int month = TwoDigits(text, 5);
  if (month < 1 || month > 12 || text[7] != ':') return std::nullopt;
  int day = TwoDigits(text, 8);
  if (day < 1 || day > DaysIn(year, month)) return std::nullopt;

  size_t i = 10;
  if (text[i] != ' ') return std::nullopt;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i >= text.size() || !IsDigit(text[i])) return std::nullopt;
  int hour = text[i++] - '0';
  if (i < text.size() && IsDigit(text[i])) hour = hour * 10 + (text[i++] - '0');
  if (hour > 23) return std::nullopt;

  if (i >= text.size() || text[i] != ':') return std::nullopt;
  int minute = TwoDigits(text, i + 1);
  if (minute < 0 || minute > 59) return std::nullopt;
  i += 3;
  if (i >= text.size() || text[i] != ':') return std::nullopt;
  int second = TwoDigits(text, i + 1);
  if (second < 0 || second > 59) return std::nullopt;
  i += 3;
  if (i != text.size()) return std::nullopt;

  if (year <= 1990) return std::nullopt;
  using namespace std::chrono;
  sys_days date{std::chrono::year{year} / month / day};
  return CaptureTime{date} + hours{hour} + minutes{minute} + seconds{second};
}

}  // namespace

TiffBlock TiffBlock::Of(std::span<const uint8_t> block) {
  bool big = block.size() >= 2 && block[0] == 'M' && block[1] == 'M';
  return TiffBlock{block, big ? std::endian::big : std::endian::little};
}

EntryTable TiffBlock::Entries(uint32_t o) const {
  EntryTable table;
  const size_t n = data.size();
  if (!Fits(o, 2, n)) return table;
  const uint32_t count = Number(*this, o, 2);
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t s = uint64_t{o} + 2 + uint64_t{12} * i;
    if (!Fits(s, 12, n)) break;
    uint16_t tag = static_cast<uint16_t>(Number(*this, static_cast<size_t>(s), 2));
    table[tag] = Number(*this, static_cast<size_t>(s + 8), 4);
  }
  return table;
}

std::optional<CaptureTime> TiffBlock::Original(const EntryTable& ifd0) const {
  auto exif = ifd0.find(kTagExifIfd);
  if (exif == ifd0.end()) return std::nullopt;
  EntryTable sub = Entries(exif->second);
  auto date = sub.find(kTagDateTimeOriginal);
  if (date == sub.end()) return std::nullopt;
  return TimeAt(date->second);
}

std::optional<CaptureTime> TiffBlock::TimeAt(uint32_t o) const {
  if (!Fits(o, kDateBytes, data.size())) return std::nullopt;
  return ParseDate(data.subspan(o, kDateBytes));
}

std::optional<CaptureTime> TiffTime(std::span<const uint8_t> block) {
  if (block.size() < 8) return std::nullopt;
  const TiffBlock t = TiffBlock::Of(block);
  const EntryTable ifd0 = t.Entries(Number(t, 4, 4));
  if (std::optional<CaptureTime> original = t.Original(ifd0)) return original;
  auto date_time = ifd0.find(kTagDateTime);
  if (date_time == ifd0.end()) return std::nullopt;
  return t.TimeAt(date_time->second);
}

std::optional<CaptureTime> ExifTime(std::span<const uint8_t> b) {
  const size_t n = b.size();
  if (n < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
  size_t p = 2;
  // Every step moves p forward by at least 4, so the walk ends. Any two
  // bytes after a marker are taken as its length, fill bytes included.
  for (;;) {
    if (p + 4 > n) return std::nullopt;
    if (b[p] != 0xFF) return std::nullopt;
    const uint8_t marker = b[p + 1];
    if (marker == 0xDA) return std::nullopt;  // start of scan: no EXIF before the picture
    const size_t length = size_t{b[p + 2]} << 8 | b[p + 3];
    const size_t next = p + 2 + length;
    if (next > n || length < 2) return std::nullopt;
    if (marker == 0xE1 && length >= 8 &&
        std::equal(std::begin(kExifHeader), std::end(kExifHeader),
                   b.begin() + static_cast<std::ptrdiff_t>(p + 4))) {
      // The first EXIF segment decides, usable or not.
      return TiffTime(b.subspan(p + 10, next - (p + 10)));
    }
    p = next;
  }
}

}  // namespace velt::prep
