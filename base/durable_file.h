// The one way a program here replaces a file on disk so that a reader, a
// crash or a power cut sees the old content or the new one whole. No shared
// state: concurrent writers of one path each use their own temporary file
// and the later rename wins.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace velt {

// Replaces the file at path with contents as one step: the bytes go to a
// new hidden file ".NAME.tmpN" (N a random number) in the same folder,
// created exclusively with mode 0600 (a link already under that name is
// never followed), which is flushed to stable storage, closed, set to mode
// (POSIX permission bits, not masked by the umask; Windows keeps only the
// read-only flag) and renamed over path; then the folder itself is flushed.
// The file at path keeps its previous content (or stays absent) unless the
// rename succeeds, and the temporary file is removed on every failure.
// Errors are the platform layer's, unchanged. When only the final folder
// flush fails, path already holds the new bytes but may not survive a power
// cut.
Result<> ReplaceFileDurably(const std::filesystem::path& path, std::string_view contents,
                            int mode = 0644);

// ReplaceFileDurably for a file whose owner may have set its permissions:
// the new file gets the permission bits of the regular file at path when
// there is one (on Windows its read-only flag), and otherwise new_mode less
// the process's umask, as a file that open() creates. An entry at path that
// is not a regular file (a link among them) lends no bits; a link is
// replaced, never followed. Errors are those of ReplaceFileDurably, except
// that a temporary file that cannot be created (for another reason than
// every name tried being taken) fails as the creation of path itself would:
// "open PATH: reason" (no such folder, no permission).
Result<> ReplaceFileKeepingMode(const std::filesystem::path& path, std::string_view contents,
                                int new_mode = 0666);

// The longest file name, in bytes of UTF-8, that ReplaceFileDurably can put
// on a file system whose names hold at most 255 bytes (or, on Windows, 255
// UTF-16 units, never more than the bytes): its temporary name
// ".NAME.tmpN" is at most 15 bytes longer.
inline constexpr size_t kMaxDurableNameBytes = 240;

}  // namespace velt
