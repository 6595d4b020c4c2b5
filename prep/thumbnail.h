// Thumbnails of JPEG pictures for reports: decoded at a fraction of their
// size by libjpeg's DCT-domain scaling, box-filtered to about 320 pixels
// wide and encoded again as JPEG. Functions without shared state; calls on
// different pictures and thumbnail files need no coordination.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velt::prep {

inline constexpr int kThumbnailWidth = 320;
// The thumbnail of a very tall picture is this high instead, narrower.
inline constexpr int kThumbnailMaxHeight = 960;
inline constexpr int kThumbnailQuality = 80;

struct ThumbnailSize {
  int64_t width = 0, height = 0;
  bool operator==(const ThumbnailSize&) const = default;
};

// The size of the thumbnail of a width x height picture: kThumbnailWidth
// wide with the picture's aspect (height rounded, at least 1), or
// kThumbnailMaxHeight high when that would be taller (width rounded, at
// least 1); never larger than the picture. REQUIRES: width, height >= 1.
ThumbnailSize ThumbnailSizeOf(int64_t width, int64_t height);

struct Thumbnail {
  std::vector<uint8_t> jpeg;  // a baseline JFIF file, YCbCr or gray
  int64_t width = 0, height = 0;
};

// The thumbnail of a whole in-memory JPEG file: decoded at 1/8, 1/4, 1/2 or
// full scale, whichever is the smallest that keeps the thumbnail's size,
// box-filtered to ThumbnailSizeOf and encoded at kThumbnailQuality. Gray
// pictures give gray thumbnails, every other layout a colour one (CMYK
// turned into RGB). The error is the decoder's message, as for Decode
// ("Premature end of JPEG file", "Image too large: ..."); the picture's
// size is checked before anything of it is decoded, and a file of more
// than the decoder's scan limit is refused. Nothing is printed.
Result<Thumbnail> MakeThumbnail(std::span<const uint8_t> jpeg);

// The thumbnail of width x height RGB pixels (3 bytes each, rows without
// padding), as MakeThumbnail makes one of a decoded picture: box-filtered
// to ThumbnailSizeOf and encoded at kThumbnailQuality. The error is
// libjpeg's message. REQUIRES: width, height >= 1 and rgb.size() == 3 x
// width x height.
Result<Thumbnail> MakeThumbnailOfPixels(std::span<const uint8_t> rgb, int64_t width,
                                        int64_t height);

// "velt thumbnail of SIZE MTIME HASH": what a thumbnail made here says of
// its source, a file of size bytes modified at modified, HASH the 64-bit
// FNV-1a hash of bytes (the file's content, or the part of it that stands
// for it) in 16 hexadecimal digits.
std::string SourceComment(uint64_t size, std::filesystem::file_time_type modified,
                          std::string_view bytes);

// Writes thumb's JPEG file at thumbnail with the JPEG comment text right
// after its start of image, as a new thumbnail is written (under a short
// temporary name in the same folder, flushed, renamed). Errors are the
// file layer's; then no file is left behind. REQUIRES: text is at most
// 65533 bytes; thumbnail's folder exists.
Result<> WriteThumbnail(const std::filesystem::path& thumbnail, const Thumbnail& thumb,
                        std::string_view text);

// The text of the JPEG comment right after the start of image of the
// file at path; "" when it has none there or the file cannot be read.
std::string ThumbnailComment(const std::filesystem::path& path);

enum class ThumbnailFile { kMade, kUpToDate };

// Makes the thumbnail of the JPEG file at source into the file at
// thumbnail, unless that file exists and was modified no earlier than the
// source (kUpToDate; nothing is read but the two files' times). A new file
// is written under a temporary name in the same folder, flushed to disk
// and renamed, so no half-written thumbnail ever sits under the real name;
// that name is short and fixed (base::ShortTemporaryName), whatever the
// thumbnail's.
// Errors: "read SOURCE: ..." and the like from the file system, "SOURCE:
// decoder message" for a picture that cannot be made into a thumbnail;
// then no file is left behind. REQUIRES: thumbnail's folder exists.
Result<ThumbnailFile> UpdateThumbnail(const std::filesystem::path& source,
                                      const std::filesystem::path& thumbnail);

// UpdateThumbnail keyed on the picture's content rather than on times: the
// source is read whole, and the thumbnail is kUpToDate when the file at
// thumbnail begins with the JPEG comment that a thumbnail made here carries
// (SourceComment of the source's size, modification time and bytes) and
// that comment is the source's; otherwise it is made again, with that comment, so that
// another picture under the same name is never taken for it. The same
// errors as UpdateThumbnail.
Result<ThumbnailFile> UpdateThumbnailByContent(const std::filesystem::path& source,
                                               const std::filesystem::path& thumbnail);

}  // namespace velt::prep
