// The capture time that a camera wrote into a JPEG file's EXIF block, read
// from the file's bytes without decoding the picture. Pure functions that
// keep no state: concurrent calls on different buffers need no coordination.
#pragma once

#include <bit>
#include <cstdint>
#include <map>
#include <optional>
#include <span>

#include "base/capture_time.h"

namespace velt::prep {

// The capture time of a JPEG file: DateTimeOriginal of the Exif
// sub-directory when usable, else DateTime of the first image directory,
// else nullopt. Only the first APP1 segment that carries the EXIF header
// ("Exif\0\0") is consulted, and the walk over the segments stops at the
// start of scan. Never fails: a file without SOI, a damaged segment
// structure, offsets beyond the block or an unreadable date give nullopt.
std::optional<CaptureTime> ExifTime(std::span<const uint8_t> file);

// The capture time held in a TIFF block (an EXIF segment's payload after its
// six-byte header), chosen as ExifTime describes; nullopt for a block
// shorter than its 8-byte header.
std::optional<CaptureTime> TiffTime(std::span<const uint8_t> block);

// A directory's entries: tag -> the 32-bit field at +8 of its entry.
using EntryTable = std::map<uint16_t, uint32_t>;

// A TIFF block and the byte order of its 16- and 32-bit numbers. Offsets
// count from the block's first byte; every read is checked against its size.
struct TiffBlock {
  std::span<const uint8_t> data;
  std::endian order = std::endian::little;

  // The block with its order: big-endian when it begins with "MM",
  // little-endian in every other case (also when shorter than 2 bytes).
  static TiffBlock Of(std::span<const uint8_t> block);

  // The entries of the directory at o (a later entry replaces an earlier
  // one with the same tag). Entries that do not fit in the block, and all
  // that follow them, are left out; the next-directory offset is ignored.
  EntryTable Entries(uint32_t o) const;

  // DateTimeOriginal (tag 36867) of the Exif sub-directory that IFD0 points
  // to with tag 34665, read with TimeAt; nullopt when either tag is missing.
  std::optional<CaptureTime> Original(const EntryTable& ifd0) const;

  // The 19 bytes at o read strictly as "YYYY:MM:DD hh:mm:ss" (one or more
  // spaces before the hour, an hour of one or two digits, real calendar
  // days, nothing left over), as UTC. nullopt when the text does not fit in
  // the block, does not parse, or its year is 1990 or earlier.
  std::optional<CaptureTime> TimeAt(uint32_t o) const;
};

}  // namespace velt::prep
