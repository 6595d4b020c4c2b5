// The one way a program here replaces a file on disk so that a reader, a
// crash or a power cut sees the old content or the new one whole. No shared
// state: concurrent writers of one path each use their own temporary file
// and the later rename wins.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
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

// The name of the file that a temporary file named name was made for: NAME
// when name is ".NAME.tmpN" as ReplaceFileDurably names its temporary files
// (N one to 20 decimal digits, NAME not empty), nullopt for every other name.
std::optional<std::string> TemporaryFileTarget(std::string_view name);

}  // namespace velt
