// Which file names are video clips. Pure; thread-safe.
#pragma once

#include <string_view>

namespace velt::video {

// Whether a file of this name (the last element of a path) is a clip: not
// hidden, and its extension (from the last "." on), in any letter case, is
// one of .mp4 .mov .avi .mkv .m4v.
bool IsClipName(std::string_view name);

}  // namespace velt::video
