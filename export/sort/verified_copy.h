// Copies of pictures that are checked before they get their real name, and
// hard links in their place, for sorting a card's pictures into folders.
// The source is only ever read. Functions without shared state: calls for
// different targets may run on any threads at once.
#pragma once

#include <filesystem>

#include "base/error.h"

namespace velt::exporter {

enum class CopyOutcome {
  kCopied,     // the target is new, a verified copy (or a hard link) of the source
  kSkipped,    // the target was there already, with the source's bytes (or as its link)
  kDifferent,  // something else was at the target; it was left as it was
};

// Puts the file at source at target, creating target's folders:
// - target exists: kSkipped when it is a file with the source's bytes (or,
//   with link, the source's own file), kDifferent otherwise; it is never
//   changed;
// - copy (link false): the source, a regular file (a link there fails to
//   open), is read a chunk at a time (so that a clip of gigabytes takes
//   no more memory than a picture) and its bytes go to a new hidden file
//   of a short fixed name (base::ShortTemporaryName) beside target, which
//   is flushed to the device, read back (past the system's cache where it
//   can be told to forget it) and compared with the source, read again
//   (SameBytes), given the source's modification time and
//   only then renamed to target, never over a file that appeared there
//   meanwhile (that is kDifferent or kSkipped as above); the temporary
//   file is removed on every failure, so a pulled drive leaves no part of a
//   picture under a real name;
// - link: a hard link to source at target.
// Errors: the file system's ("open SOURCE: reason", "rename TMP TARGET:
// reason", ...); "TARGET: the copy read back differs from SOURCE"; with
// link, kCrossDeviceMessage for a target on another file system.
Result<CopyOutcome> CopyVerified(const std::filesystem::path& source,
                                 const std::filesystem::path& target, bool link);

// Whether the regular files at a and b (links at the end of either are
// not followed: they fail to open) hold the same bytes, read and compared
// a chunk at a time. Errors: InputFile::Open's and Read's (base/os.h).
Result<bool> SameBytes(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether a hard link to source can be made in folder (an existing folder):
// makes one under a hidden temporary name and removes it again. Errors:
// "-link: SOURCE and FOLDER are on different file systems, which hard links
// cannot cross (leave out -link to copy)", or the file system's message.
Result<> CheckHardLink(const std::filesystem::path& source, const std::filesystem::path& folder);

}  // namespace velt::exporter
