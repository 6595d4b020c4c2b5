// Deciding by file identity, not by the text of paths, whether a path leads
// into a folder or onto a given file. Identity settles what text cannot:
// links, hard links, bind mounts, and the letter case of a file system
// that ignores it (FAT, exFAT, NTFS). Thread-safe; the file system may
// change meanwhile, and each answer is about the moment it was asked.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velt::base {

// Whether path, an existing file or folder or a name still to be created,
// lies inside folder or is folder itself: path is made absolute against
// the working folder (a dangling link at its end is taken as the name it
// leads to), then the deepest part of it that exists is resolved, links
// followed, and it and each of its ancestors up to the root is compared
// with folder's identity. False when folder cannot be queried.
bool LiesInside(const std::filesystem::path& path, const std::filesystem::path& folder);

// Whether writing path would write onto a file that lies inside folder:
// LiesInside(path, folder), or path is an existing file (links followed)
// with more than one hard link, one of which is a regular file in the tree
// below folder (found by a walk that follows no links and skips what it
// cannot list).
bool WritesInto(const std::filesystem::path& path, const std::filesystem::path& folder);

// The index of the first of files that is the same file as path, links
// followed on both sides; nullopt when path does not exist or none is.
std::optional<size_t> SameFileIndex(const std::filesystem::path& path,
                                    const std::vector<std::string>& files);

// A file that an output must never replace, with what a message calls it
// ("the model").
struct GuardedFile {
  std::string what;
  std::filesystem::path path;
};

// The first of guarded that output is the same file as, links followed on
// both sides (so a link or a hard link to it counts); nullopt when output
// does not exist or is none of them. Entries that cannot be queried are
// passed over.
std::optional<GuardedFile> GuardedFileAt(const std::filesystem::path& output,
                                         const std::vector<GuardedFile>& guarded);

}  // namespace velt::base
