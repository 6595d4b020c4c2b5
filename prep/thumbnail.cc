// Thumbnails: a DCT-scaled decode through libjpeg's colour conversion into
// interleaved pixels, prep's box filter on them, libjpeg's compressor
// into memory, and the thumbnail file written beside under a temporary name.
// Each call has its own libjpeg state; nothing is shared.
#include "prep/thumbnail.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <system_error>

#include "base/durable_file.h"
#include "base/os.h"
#include "prep/libjpeg_internal.h"
#include "prep/prep.h"
#include "prep/prep_internal.h"

namespace velt::prep {
namespace fs = std::filesystem;
namespace {

// The picture as decoded at a scale: width x height pixels of `channels`
// bytes (gray, or red, green and blue), row-major without padding.
struct ScaledPicture {
  int64_t width = 0, height = 0;
  int channels = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> cmyk_row;  // one decoded row of a CMYK picture
  ThumbnailSize size;             // of the thumbnail to make
};

// The decode; false with the message in d.err when it fails. Only objects
// without destructors live in the frames below this one while libjpeg runs,
// since its errors leave them through longjmp; out lives in the caller.
bool DecodeScaled(Decoder& d, std::span<const uint8_t> data, ScaledPicture& out) {
  if (setjmp(d.err.jump)) return false;
  jpeg_decompress_struct& c = d.cinfo;
  if (!d.ReadHeader(data, kMaxScans)) return false;

  switch (c.num_components) {
    case 1:
      c.out_color_space = JCS_GRAYSCALE;
      out.channels = 1;
      break;
    case 3:
      c.out_color_space = JCS_RGB;
      out.channels = 3;
      break;
    case 4:
      c.out_color_space = JCS_CMYK;
      out.channels = 3;
      break;
    default: {
      char text[JMSG_LENGTH_MAX];
      std::snprintf(text, sizeof text, "Unsupported JPEG color layout: %d components",
                    c.num_components);
      return d.Refuse(text);
    }
  }
  out.size = ThumbnailSizeOf(c.image_width, c.image_height);
  c.scale_num = 1;
  c.scale_denom = static_cast<unsigned>(
      ThumbnailScale(c.image_width, c.image_height, out.size.width, out.size.height));
  jpeg_start_decompress(&c);

  out.width = c.output_width;
  out.height = c.output_height;
  const size_t stride = size_t{c.output_width} * out.channels;
  out.pixels.resize(stride * c.output_height);
  if (c.out_color_space != JCS_CMYK) {
    while (c.output_scanline < c.output_height) {
      JSAMPROW row = out.pixels.data() + c.output_scanline * stride;
      jpeg_read_scanlines(&c, &row, 1);
    }
  } else {
    // Adobe's files store CMYK inverted (255 for no ink).
    const uint8_t flip = c.saw_Adobe_marker ? 255 : 0;
    out.cmyk_row.resize(size_t{c.output_width} * 4);
    JSAMPROW row = out.cmyk_row.data();
    while (c.output_scanline < c.output_height) {
      uint8_t* rgb = out.pixels.data() + c.output_scanline * stride;
      jpeg_read_scanlines(&c, &row, 1);
      for (const uint8_t* px = row; px < row + out.cmyk_row.size(); px += 4, rgb += 3) {
        const uint8_t black = px[3] ^ flip;
        for (int p = 0; p < 3; ++p) rgb[p] = CmykChannel(px[p] ^ flip, black);
      }
    }
  }
  jpeg_finish_decompress(&c);
  return true;
}

// The compressor, its error state and its output buffer (libjpeg's memory
// destination allocates it with malloc), released on every path.
struct Encoder {
  jpeg_compress_struct cinfo{};
  ErrorState err{};
  unsigned char* bytes = nullptr;
  unsigned long size = 0;

  Encoder() { UseErrorState(reinterpret_cast<j_common_ptr>(&cinfo), err); }
  ~Encoder() {
    jpeg_destroy_compress(&cinfo);
    std::free(bytes);
  }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
};

// Encodes width x height interleaved pixels of `channels` bytes; false with
// the message in e.err when libjpeg fails. pixels lives in the caller, for
// the same reason as in DecodeScaled.
bool EncodeJpeg(Encoder& e, const std::vector<uint8_t>& pixels, ThumbnailSize size, int channels) {
  if (setjmp(e.err.jump)) return false;
  jpeg_compress_struct& c = e.cinfo;
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &e.bytes, &e.size);
  c.image_width = static_cast<JDIMENSION>(size.width);
  c.image_height = static_cast<JDIMENSION>(size.height);
  c.input_components = channels;
  c.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, kThumbnailQuality, TRUE);
  jpeg_start_compress(&c, TRUE);
  const size_t stride = static_cast<size_t>(size.width) * channels;
  while (c.next_scanline < c.image_height) {
    auto* row = const_cast<JSAMPROW>(pixels.data() + c.next_scanline * stride);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  return true;
}

// The thumbnail of width x height pixels of `channels` bytes: box-filtered
// to size and encoded.
Result<Thumbnail> Shrink(std::span<const uint8_t> pixels, int64_t width, int64_t height,
                         int channels, ThumbnailSize size) {
  const std::vector<uint8_t> shrunk =
      ResizeInterleaved(pixels, width, height, channels, size.width, size.height);
  Encoder e;
  if (!EncodeJpeg(e, shrunk, size, channels)) return Fail(e.err.message);
  Thumbnail thumb;
  thumb.jpeg.assign(e.bytes, e.bytes + e.size);
  thumb.width = size.width;
  thumb.height = size.height;
  return thumb;
}

// Draws at most this many temporary names before giving up; with random
// 32-bit numbers a second draw is already rare.
constexpr int kMaxNameTries = 100;

// Writes bytes to path through a temporary file in its folder: written,
// flushed, renamed over path, and the folder flushed. The temporary file
// is removed when anything fails.
Result<> WriteDurably(const fs::path& path, std::string_view bytes) {
  const fs::path folder = path.parent_path();
  std::mt19937_64 numbers(std::random_device{}());
  fs::path temp;
  Result<os::File> created = Fail("no temporary name tried");
  for (int i = 0; i < kMaxNameTries && !created; ++i) {
    temp = folder / os::PathFromText(base::ShortTemporaryName(numbers()));
    created = os::CreateFile(temp, {.exclusive = true, .mode = 0644});
    std::error_code ec;
    // Only a name that is taken is worth another draw.
    if (!created && !fs::exists(fs::symlink_status(temp, ec))) break;
  }
  if (!created) return std::unexpected(created.error());

  Result<> done = created->Write(bytes);
  if (done) done = created->Sync();
  Result<> closed = created->Close();
  if (done) done = closed;
  if (done) done = os::ReplaceFile(temp, path);
  if (!done) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return done;
  }
  return os::SyncFolder(folder);
}

}  // namespace

ThumbnailSize ThumbnailSizeOf(int64_t width, int64_t height) {
  // The rounding of v * num / den to the nearest whole number, at least 1.
  auto scaled = [](int64_t v, int64_t num, int64_t den) {
    return std::max<int64_t>(1, (2 * v * num + den) / (2 * den));
  };
  ThumbnailSize size{std::min<int64_t>(width, kThumbnailWidth), 0};
  size.height = width <= kThumbnailWidth ? height : scaled(height, kThumbnailWidth, width);
  if (size.height > kThumbnailMaxHeight) {
    size = {scaled(width, kThumbnailMaxHeight, height), kThumbnailMaxHeight};
  }
  return size;
}

int ThumbnailScale(int64_t width, int64_t height, int64_t thumb_width, int64_t thumb_height) {
  for (int d : {8, 4, 2}) {
    if ((width + d - 1) / d >= thumb_width && (height + d - 1) / d >= thumb_height) return d;
  }
  return 1;
}

Result<Thumbnail> MakeThumbnail(std::span<const uint8_t> jpeg) {
  if (jpeg.size() > std::numeric_limits<unsigned long>::max()) {
    return Fail("JPEG file too large: " + std::to_string(jpeg.size()) + " bytes");
  }
  ScaledPicture pic;
  {
    Decoder d;
    if (!DecodeScaled(d, jpeg, pic)) return Fail(d.err.message);
  }
  return Shrink(pic.pixels, pic.width, pic.height, pic.channels, pic.size);
}

Result<Thumbnail> MakeThumbnailOfPixels(std::span<const uint8_t> rgb, int64_t width,
                                        int64_t height) {
  return Shrink(rgb, width, height, 3, ThumbnailSizeOf(width, height));
}

Result<ThumbnailFile> UpdateThumbnail(const fs::path& source, const fs::path& thumbnail) {
  std::error_code ec;
  const fs::file_time_type source_time = fs::last_write_time(source, ec);
  if (ec) return Fail("stat " + os::PathText(source) + ": " + ec.message());
  const fs::file_time_type thumbnail_time = fs::last_write_time(thumbnail, ec);
  if (!ec && thumbnail_time >= source_time) return ThumbnailFile::kUpToDate;

  Result<std::string> data = os::ReadFile(source, kMaxFileBytes);
  if (!data) return std::unexpected(data.error());
  Result<Thumbnail> thumb = MakeThumbnail(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data->data()), data->size()));
  if (!thumb) return Wrap(os::PathText(source), thumb.error());
  Result<> written = WriteDurably(
      thumbnail,
      std::string_view(reinterpret_cast<const char*>(thumb->jpeg.data()), thumb->jpeg.size()));
  if (!written) return std::unexpected(written.error());
  return ThumbnailFile::kMade;
}

std::string SourceComment(uint64_t size, fs::file_time_type modified, std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return "velt thumbnail of " + std::to_string(size) + " " +
         std::to_string(static_cast<long long>(modified.time_since_epoch().count())) + " " + hex;
}

Result<> WriteThumbnail(const fs::path& thumbnail, const Thumbnail& thumb, std::string_view text) {
  // The comment segment (marker, length, text) right after the start of image.
  const size_t length = text.size() + 2;
  std::string bytes(reinterpret_cast<const char*>(thumb.jpeg.data()), thumb.jpeg.size());
  bytes.insert(2, std::string("\xff\xfe") + static_cast<char>(length >> 8) +
                      static_cast<char>(length & 0xff) + std::string(text));
  return WriteDurably(thumbnail, bytes);
}

std::string ThumbnailComment(const fs::path& path) {
  Result<std::string> there = os::ReadFile(path, kMaxFileBytes);
  if (!there || there->size() < 6 || there->compare(0, 4, "\xff\xd8\xff\xfe") != 0) return "";
  const size_t length = static_cast<unsigned char>((*there)[4]) * size_t{256} +
                        static_cast<unsigned char>((*there)[5]);
  if (length < 2 || there->size() < 4 + length) return "";
  return there->substr(6, length - 2);
}

Result<ThumbnailFile> UpdateThumbnailByContent(const fs::path& source, const fs::path& thumbnail) {
  std::error_code ec;
  const fs::file_time_type source_time = fs::last_write_time(source, ec);
  if (ec) return Fail("stat " + os::PathText(source) + ": " + ec.message());
  Result<std::string> data = os::ReadFile(source, kMaxFileBytes);
  if (!data) return std::unexpected(data.error());
  const std::string comment = SourceComment(data->size(), source_time, *data);
  if (fs::is_regular_file(fs::symlink_status(thumbnail, ec)) &&
      ThumbnailComment(thumbnail) == comment) {
    return ThumbnailFile::kUpToDate;
  }
  Result<Thumbnail> thumb = MakeThumbnail(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data->data()), data->size()));
  if (!thumb) return Wrap(os::PathText(source), thumb.error());
  if (Result<> written = WriteThumbnail(thumbnail, *thumb, comment); !written)
    return std::unexpected(written.error());
  return ThumbnailFile::kMade;
}

}  // namespace velt::prep
