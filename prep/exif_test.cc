/*
 * Checks the EXIF time reader against blocks and files built byte by byte in memory. TiffWriter
 * lays down numbers in either byte order, CameraTiff uses it to compose a complete block, and
 * JpegWriter wraps such blocks in marker segments. Most tests send the result through ExifTime or
 * TiffTime, while some call TiffBlock directly to pin down one step. Times are compared as text
 * made by Show, so a missing time and a wrong one both read clearly in a failure message.
 */
#include "prep/exif.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt::prep {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::string_view_literals;

CaptureTime At(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  using namespace std::chrono;
  return CaptureTime{sys_days{year{y} / month{mo} / day{d}}} + hours{h} + minutes{mi} + seconds{s};
}

// Keeps embedded NULs only if the view already spans them, hence the sv suffix on literals such as
// "Exif\0\0"sv; a plain literal would be cut at its first NUL.
Bytes BytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A capture time as the tables write it, or "none".
// "YYYY-MM-DD hh:mm:ss" of t, or "none".
std::string Show(std::optional<CaptureTime> t) {
  if (!t) return "none";
  // floor rounds towards the past, so the remainder *t - day is never negative, even for a time
  // before 1970, and splits cleanly into hours, minutes and seconds.
  const auto day = std::chrono::floor<std::chrono::days>(*t);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss clock{*t - day};
  char text[40];
  // The counts of hh_mm_ss have a type chosen by the library, so they are cast to long to match
  // %02ld.
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02ld:%02ld:%02ld", int{date.year()},
                unsigned{date.month()}, unsigned{date.day()}, long(clock.hours().count()),
                long(clock.minutes().count()), long(clock.seconds().count()));
  return text;
}

// A TIFF block written number by number in one byte order.
class TiffWriter {
 public:
  explicit TiffWriter(bool big) : big_(big) {}
  void U16(uint32_t v) { Put(v, 2); }
  void U32(uint32_t v) { Put(v, 4); }
  void Text(std::string_view s) { bytes_.insert(bytes_.end(), s.begin(), s.end()); }
  // A directory: count, 12-byte entries (ASCII type, count 20), next offset 0.
  void Ifd(const std::vector<std::pair<uint16_t, uint32_t>>& entries) {
    // A directory takes 2 + 12 * entries + 4 bytes; tests that compute text offsets by hand rely
    // on this size.
    U16(static_cast<uint32_t>(entries.size()));
    for (auto [tag, field] : entries) {
      U16(tag);
      // Type and count are the same for each entry, even for the pointer 34665. That does no harm
      // here, because Entries takes only the tag and the field at +8.
      U16(2);
      U32(20);
      U32(field);
    }
    U32(0);
  }
  size_t Size() const { return bytes_.size(); }
  Bytes& bytes() { return bytes_; }

 private:
  void Put(uint32_t v, int n) {
    for (int k = 0; k < n; ++k) {
      // Picks which byte of v goes out next. For U16(42), big-endian shifts by 8 and then 0,
      // giving 00 2A; little-endian shifts by 0 and then 8, giving 2A 00.
      int shift = big_ ? 8 * (n - 1 - k) : 8 * k;
      bytes_.push_back(static_cast<uint8_t>(v >> shift));
    }
  }
  bool big_;
  Bytes bytes_;
};

// A camera's TIFF block: the header (byte-order bytes `order`, numbers
// big-endian when big), IFD0 with DateTime and the Exif pointer for the
// texts given, the Exif sub-directory, then the texts, each followed by NUL,
// DateTimeOriginal last.
Bytes CameraTiff(std::optional<std::string> original, std::optional<std::string> date_time,
                 std::string_view order = "II", bool big = false) {
  // The offsets must follow the order of the writes below. With two 19-character texts the
  // sub-directory starts at 38, DateTime at 56 and DateTimeOriginal at 76. With the original alone
  // they are 26 for the sub-directory and 44 for the text, and the block is 64 bytes long.
  const uint32_t ifd0 = 8;
  const uint32_t ifd0_entries = (original ? 1 : 0) + (date_time ? 1 : 0);
  const uint32_t exif_ifd = ifd0 + 2 + 12 * ifd0_entries + 4;
  const uint32_t texts = exif_ifd + (original ? 2 + 12 + 4 : 0);
  const uint32_t date_time_at = texts;
  const uint32_t original_at =
      texts + (date_time ? static_cast<uint32_t>(date_time->size()) + 1 : 0);

  TiffWriter w(big);
  // The order bytes are written as given and do not set how numbers are written, so that ByteOrder
  // can make the two disagree.
  w.Text(order);
  w.U16(42);
  w.U32(ifd0);
  std::vector<std::pair<uint16_t, uint32_t>> entries;
  if (date_time) entries.push_back({306, date_time_at});
  if (original) entries.push_back({34665, exif_ifd});
  w.Ifd(entries);
  if (original) w.Ifd({{36867, original_at}});
  // Adding the character '\0' appends a real NUL; the string literal "\0" would append nothing.
  if (date_time) w.Text(*date_time + '\0');
  // The original's NUL is the block's last byte, which DateEndingAtTheBlockEnd relies on when it
  // trims the block from the end.
  if (original) w.Text(*original + '\0');
  return w.bytes();
}

// The start of a JPEG file: SOI, then segments, optionally the start of scan.
class JpegWriter {
 public:
  JpegWriter() : bytes_{0xFF, 0xD8} {}
  JpegWriter& Segment(uint8_t marker, const Bytes& payload) {
    // The length field counts its own two bytes but not the marker: the 14-byte JFIF payload gets
    // length 16. A payload over 65533 bytes would wrap the 16-bit field.
    return Marker(marker, static_cast<uint16_t>(payload.size() + 2), payload);
  }
  // A segment whose length field says `length`, whatever follows.
  JpegWriter& Marker(uint8_t marker, uint16_t length, const Bytes& payload = {}) {
    // The length is stored high byte first, as JPEG requires, whatever byte order the TIFF block
    // inside uses.
    bytes_.insert(bytes_.end(),
                  {0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    bytes_.insert(bytes_.end(), payload.begin(), payload.end());
    return *this;
  }
  JpegWriter& Exif(const Bytes& tiff_block) {
    Bytes payload = BytesOf("Exif\0\0"sv);
    payload.insert(payload.end(), tiff_block.begin(), tiff_block.end());
    return Segment(0xE1, payload);
  }
  JpegWriter& Jfif() { return Segment(0xE0, BytesOf("JFIF\0\1\1\0\0\1\0\1\0\0"sv)); }
  JpegWriter& Xmp() {
    // Shares marker 0xE1 with EXIF, so a reader can tell the two apart only by the payload's
    // header.
    return Segment(0xE1, BytesOf("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>"sv));
  }
  JpegWriter& Sos() { return Segment(0xDA, {1, 1, 0, 0, 63, 0}); }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

std::optional<CaptureTime> TimeOf(const Bytes& tiff_block) {
  // The writer is a temporary and bytes() refers into it; it lives until the end of this full
  // expression, which is long enough for ExifTime to finish.
  return ExifTime(JpegWriter().Jfif().Exif(tiff_block).Sos().bytes());
}

TEST(ExifTest, DateText) {
  // The cases probe each check of the parser. In "2023:07:14 5:06:07Z" the hour is at 11, the
  // minute at 13 and the second at 16, so parsing ends at 18 with one byte left and fails. With
  // two spaces everything moves on by one and ends exactly at 19. The years 2000 and 2100 tell the
  // 400-year leap rule from the 100-year one.
  struct {
    std::string_view text;
    std::optional<CaptureTime> want;
  } cases[] = {
      {"2023:07:14 05:06:07", At(2023, 7, 14, 5, 6, 7)},
      {"1991:01:01 00:00:00", At(1991, 1, 1, 0, 0, 0)},
      {"1990:12:31 23:59:59", std::nullopt},  // parses, but not after 1990
      {"9999:12:31 23:59:59", At(9999, 12, 31, 23, 59, 59)},
      {"0000:00:00 00:00:00", std::nullopt},
      {"    :  :     :  :  ", std::nullopt},
      {"2023:02:29 10:00:00", std::nullopt},
      {"2024:02:29 10:00:00", At(2024, 2, 29, 10, 0, 0)},
      {"2100:02:29 10:00:00", std::nullopt},
      {"2000:02:29 10:00:00", At(2000, 2, 29, 10, 0, 0)},
      {"2023:04:31 10:00:00", std::nullopt},
      {"2023:12:31 10:00:00", At(2023, 12, 31, 10, 0, 0)},
      {"2023:13:01 10:00:00", std::nullopt},
      {"2023:00:01 10:00:00", std::nullopt},
      {"2023:01:00 10:00:00", std::nullopt},
      {"2023:07:14 24:00:00", std::nullopt},
      {"2023:07:14 23:60:00", std::nullopt},
      {"2023:07:14 23:00:60", std::nullopt},
      {"2023:07:14  5:06:07", At(2023, 7, 14, 5, 6, 7)},  // one-digit hour after two spaces
      {"2023:07:14 5:06:07Z", std::nullopt},              // one space: a byte left over
      {"2023:07:14 5:06:07 ", std::nullopt},
      {"2023:07:14   5:06:0", std::nullopt},
      {"2023:07:14        5", std::nullopt},  // an hour in the last byte
      {"2023:07:14 05:6:07 ", std::nullopt},
      {"2023:07:1405:06:07 ", std::nullopt},
      {"2023-07-14 05:06:07", std::nullopt},
      {"2023:07:14T05:06:07", std::nullopt},
      {"2023:07:14 05-06-07", std::nullopt},
      {std::string_view("2023:07:14 05:06:0\0", 19), std::nullopt},
      {std::string_view("2023:07:\0\0 05:06:07", 19), std::nullopt},
      {" 2023:07:14 5:06:07", std::nullopt},
      {"+023:07:14 05:06:07", std::nullopt},
  };
  for (const auto& c : cases) {
    Bytes text = BytesOf(c.text);
    // TimeAt reads exactly 19 bytes. A shorter case would give "none" for lack of room, not for
    // its content, and the tail of a longer one would be ignored.
    ASSERT_EQ(text.size(), 19u) << c.text;
    // The text itself serves as the whole block, at offset 0; the byte order that Of picks plays
    // no part in reading a date.
    EXPECT_EQ(Show(TiffBlock::Of(text).TimeAt(0)), Show(c.want)) << c.text;
  }
}

TEST(ExifTest, OriginalThenDateTime) {
  // Two different times, so that the result shows which of the two tags it came from.
  const std::string summer = "2023:07:14 05:06:07", winter = "2022:01:02 03:04:05";
  const CaptureTime summer_t = At(2023, 7, 14, 5, 6, 7), winter_t = At(2022, 1, 2, 3, 4, 5);
  struct {
    const char* name;
    std::optional<std::string> original, date_time;
    std::optional<CaptureTime> want;
  } cases[] = {
      {"both", summer, winter, summer_t},
      {"original alone", summer, std::nullopt, summer_t},
      {"datetime alone", std::nullopt, winter, winter_t},
      {"neither", std::nullopt, std::nullopt, std::nullopt},
      {"original 1990", "1990:12:31 23:59:59", winter, winter_t},
      {"original 1990 alone", "1990:12:31 23:59:59", std::nullopt, std::nullopt},
      {"original 1991", "1991:01:01 00:00:00", winter, At(1991, 1, 1, 0, 0, 0)},
      {"original unset", "0000:00:00 00:00:00", winter, winter_t},
      {"original blank", "    :  :     :  :  ", winter, winter_t},
      {"datetime 1990", std::nullopt, "1990:12:31 23:59:59", std::nullopt},
      {"both unusable", "0000:00:00 00:00:00", "    :  :     :  :  ", std::nullopt},
  };
  for (const auto& c : cases) {
    // Each block is read once inside a JPEG file and once directly, so both entry points must
    // agree on the choice and on the fallback.
    EXPECT_EQ(Show(TimeOf(CameraTiff(c.original, c.date_time))), Show(c.want)) << c.name;
    EXPECT_EQ(Show(TiffTime(CameraTiff(c.original, c.date_time))), Show(c.want)) << c.name;
  }
}

TEST(ExifTest, ByteOrder) {
  const std::string summer = "2023:07:14 05:06:07", winter = "2022:01:02 03:04:05";
  // In the last two cases the IFD0 offset 8 is read with its bytes reversed, as 0x08000000, far
  // outside the block. The directory then comes out empty, and neither the original nor the
  // fallback date is found.
  struct {
    std::string_view order;
    bool big;  // how the block's numbers are written
    std::optional<CaptureTime> want;
  } cases[] = {
      {"II", false, At(2023, 7, 14, 5, 6, 7)},
      {"MM", true, At(2023, 7, 14, 5, 6, 7)},
      {"XY", false, At(2023, 7, 14, 5, 6, 7)},  // anything but MM reads as little-endian
      {"MI", false, At(2023, 7, 14, 5, 6, 7)},
      {"mm", false, At(2023, 7, 14, 5, 6, 7)},
      {std::string_view("\0\0", 2), false, At(2023, 7, 14, 5, 6, 7)},
      {"II", true, std::nullopt},  // numbers in the other order lead nowhere
      {"MM", false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Show(TimeOf(CameraTiff(summer, winter, c.order, c.big))), Show(c.want))
        << c.order << (c.big ? " big" : " little");
  }
}

TEST(ExifTest, DateEndingAtTheBlockEnd) {
  // The text starts at 44. After the first pop the block has 63 bytes, and 44 + 19 = 63 still
  // fits; after the second it has 62. TimeOf derives the segment length from the trimmed block, so
  // the segment stays well formed and only the date's bounds check is tested.
  Bytes block = CameraTiff("2023:07:14 05:06:07", std::nullopt);
  block.pop_back();  // the NUL: the text now ends exactly at the end of the block
  EXPECT_EQ(Show(TimeOf(block)), "2023-07-14 05:06:07");
  block.pop_back();  // one byte short
  EXPECT_EQ(Show(TimeOf(block)), "none");
}

TEST(ExifTest, SegmentWalk) {
  const Bytes good = CameraTiff("2023:07:14 05:06:07", std::nullopt);
  const Bytes unusable = CameraTiff("0000:00:00 00:00:00", std::nullopt);
  const std::string want = "2023-07-14 05:06:07";
  Bytes bad_header = BytesOf("Exif\0\1"sv);
  bad_header.insert(bad_header.end(), good.begin(), good.end());
  // Copied, not bound by reference, because bytes() refers into a temporary writer that is gone
  // after this line. The constructor always writes SOI, so its second byte is overwritten
  // afterwards.
  Bytes no_soi = JpegWriter().Exif(good).bytes();
  no_soi[1] = 0xD9;
  Bytes junk = JpegWriter().Jfif().bytes();
  junk.push_back(0x00);  // not a marker where the next segment should start
  // These bytes keep the file long enough for the walk to reach its 0xFF check instead of stopping
  // for lack of four bytes.
  junk.insert(junk.end(), good.begin(), good.end());

  // An APP1 of length 7 holds five payload bytes, too few for the six-byte EXIF header, so the
  // walk passes over it. An EXIF segment with an empty TIFF block has length 8 and does count as
  // the first one: the good segment after it is not tried.
  struct {
    const char* name;
    Bytes file;
    std::string want;
  } cases[] = {
      {"exif first", JpegWriter().Exif(good).bytes(), want},
      {"after jfif", JpegWriter().Jfif().Exif(good).Sos().bytes(), want},
      {"xmp before exif", JpegWriter().Xmp().Exif(good).bytes(), want},
      {"exif ends the file", JpegWriter().Jfif().Exif(good).bytes(), want},
      {"wrong header skipped", JpegWriter().Segment(0xE1, bad_header).Exif(good).bytes(), want},
      {"app1 of 7 skipped", JpegWriter().Marker(0xE1, 7, BytesOf("Exif\0"sv)).Exif(good).bytes(),
       want},
      {"exif in app0 skipped", JpegWriter().Segment(0xE0, BytesOf("Exif\0\0"sv)).Exif(good).bytes(),
       want},
      {"second exif never read", JpegWriter().Exif(unusable).Exif(good).bytes(), "none"},
      {"short tiff block first", JpegWriter().Exif(BytesOf("II*\0\x08\0\0"sv)).Exif(good).bytes(),
       "none"},
      {"short tiff block ends the file", JpegWriter().Exif(BytesOf("MM\0*\0\0\0"sv)).bytes(),
       "none"},
      {"empty tiff block", JpegWriter().Exif({}).Exif(good).bytes(), "none"},
      {"exif after sos", JpegWriter().Jfif().Sos().Exif(good).bytes(), "none"},
      {"length 0", JpegWriter().Marker(0xE0, 0).Exif(good).bytes(), "none"},
      {"length 1", JpegWriter().Marker(0xE0, 1).Exif(good).bytes(), "none"},
      {"past the end", JpegWriter().Marker(0xE0, 0xFFFF, {0}).Exif(good).bytes(), "none"},
      {"app1 of 6 ends the file", JpegWriter().Marker(0xE1, 6, BytesOf("Exif")).bytes(), "none"},
      {"exif past the end",
       [&] {
         Bytes b = JpegWriter().Exif(good).bytes();
         // Only the text's closing NUL is lost and the date is still complete, but the segment's
         // length now reaches one byte past the file, so the walk rejects it.
         b.pop_back();
         return b;
       }(),
       "none"},
      {"no soi", no_soi, "none"},
      {"not a marker", junk, "none"},
      {"soi alone", {0xFF, 0xD8}, "none"},
      {"soi and three bytes", {0xFF, 0xD8, 0xFF, 0xE1, 0x00}, "none"},
      {"empty", {}, "none"},
  };
  for (const auto& c : cases) {
    // An allocation of exactly the file's size, so that a read past it is
    // a heap overflow under AddressSanitizer.
    const Bytes exact(c.file.begin(), c.file.end());
    EXPECT_EQ(Show(ExifTime(exact)), c.want) << c.name;
  }
}

TEST(ExifTest, LaterDuplicateTagWins) {
  // IFD0 lists DateTime twice; the texts follow the directory.
  auto block = [](uint32_t first, uint32_t second) {
    TiffWriter w(false);
    w.Text("II");
    w.U16(42);
    w.U32(8);
    w.Ifd({{306, first}, {306, second}});  // 8 + 2 + 24 + 4 = 38
    // The texts have no NUL, so they lie exactly 19 bytes apart.
    w.Text("2021:03:04 05:06:07");         // at 38
    w.Text("2022:05:06 07:08:09");         // at 57
    w.Text("0000:00:00 00:00:00");         // at 76
    return w.bytes();
  };
  EXPECT_EQ(Show(TimeOf(block(38, 57))), "2022-05-06 07:08:09");
  EXPECT_EQ(Show(TimeOf(block(57, 38))), "2021-03-04 05:06:07");
  // The later entry wins even when its date is unusable; the reader does not go back to the valid
  // date at 38.
  EXPECT_EQ(Show(TimeOf(block(38, 76))), "none");
}

TEST(ExifTest, EntriesStopAtTheBlockEnd) {
  TiffWriter w(true);
  w.Text("MM");
  w.U16(42);
  w.U32(8);
  w.U16(3);  // three entries announced, two and a half present
  for (auto [tag, field] : {std::pair<uint32_t, uint32_t>{306, 0x01020304}, {34665, 0xFFFFFFFF}}) {
    w.U16(tag);
    w.U16(2);
    w.U32(20);
    w.U32(field);
  }
  // The third entry starts at 34 and would need to end at 46, but the block has 44 bytes. It is
  // dropped whole, although its tag could be read.
  w.U16(36867);
  w.U16(2);
  w.U32(20);
  w.U16(5);  // the field's first two bytes only
  // t only views w's buffer, so w must not be written to from here on.
  const TiffBlock t = TiffBlock::Of(w.bytes());
  EXPECT_EQ(t.Entries(8), (EntryTable{{306, 0x01020304}, {34665, 0xFFFFFFFF}}));

  const uint32_t n = static_cast<uint32_t>(w.Size());
  // The last two bytes, 00 05, read as a count of 5, but the first entry would start right at the
  // end. At n - 1 and n not even the count fits.
  EXPECT_EQ(t.Entries(n - 2), (EntryTable{}));  // a count of 5 and no room for entries
  EXPECT_EQ(t.Entries(n - 1), (EntryTable{}));
  EXPECT_EQ(t.Entries(n), (EntryTable{}));
}

TEST(ExifTest, EntriesBeyondTheCountAreNotRead) {
  TiffWriter w(false);
  w.Text("II");
  w.U16(42);
  w.U32(8);
  w.Ifd({{306, 50}});  // 8 + 2 + 12 + 4 = 26; then what looks like more entries
  for (uint32_t tag : {306, 34665}) {
    w.U16(tag);
    w.U16(2);
    w.U32(20);
    w.U32(0);
  }
  // One entry too many would start at 22, on the next-directory offset, and add tag 0 with field
  // 20. Comparing the whole table catches that as well as a stray 306 or 34665.
  EXPECT_EQ(TiffBlock::Of(w.bytes()).Entries(8), (EntryTable{{306, 50}}));
}

TEST(ExifTest, OffsetsNearTheTopOfTheRange) {
  // Offsets whose sums wrap around in 32 bits must still count as outside.
  for (uint32_t far : {0xFFFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFF4u, 0xFFFFFFEDu, 0x80000000u}) {
    // Exactly 8 bytes, the shortest block TiffTime accepts, so the offset is really read and
    // followed. In 32 bits 0xFFFFFFFE + 2, 0xFFFFFFF4 + 12 and 0xFFFFFFED + 19 would each wrap to
    // 0: the sizes of a count, an entry and a date.
    TiffWriter ifd0(false);
    ifd0.Text("II");
    ifd0.U16(42);
    ifd0.U32(far);
    EXPECT_EQ(Show(TimeOf(ifd0.bytes())), "none") << "ifd0 at " << far;

    TiffWriter pointers(false);
    pointers.Text("II");
    pointers.U16(42);
    pointers.U32(8);
    // Both routes lead outside: the pointer yields an empty sub-directory, then the fallback date
    // fails its own bounds check.
    pointers.Ifd({{306, far}, {34665, far}});
    pointers.Text("2023:07:14 05:06:07");
    EXPECT_EQ(Show(TimeOf(pointers.bytes())), "none") << "fields " << far;

    // Asks each method directly, so that "none" above cannot hide a wrong answer from one of them.
    const TiffBlock t = TiffBlock::Of(pointers.bytes());
    EXPECT_EQ(t.Entries(far), (EntryTable{})) << far;
    EXPECT_EQ(Show(t.TimeAt(far)), "none") << far;
  }
}

}  // namespace
}  // namespace velt::prep
