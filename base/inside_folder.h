// Whether a path leads into a folder, by the identity of what is on disk
// rather than by the spelling of the two paths: the rule behind every
// "would be written inside the input folder" refusal. Thread-safe; the file
// system may change under a call, which then answers for what it met.
#pragma once

#include <filesystem>

namespace velt {

// Whether path (a file or folder that need not exist yet) is folder itself
// or lies below it. Both are taken against the working folder. The longest
// leading part of path that exists is resolved with every link followed
// (os::ResolvePath), and path is inside when that place or one of its
// parent folders is the same file-system object as folder (the same
// device and file, so another spelling, a link, a bind mount or a letter
// case that the file system ignores all count). The rest of path, which
// does not exist, only descends further; a link to nothing yet counts as
// the place it names. False when folder does not exist.
bool IsInsideFolder(const std::filesystem::path& folder, const std::filesystem::path& path);

}  // namespace velt
