// IsClipName. Pure; thread-safe.
#include "video/clip_name.h"

#include <string>

namespace velt::video {

// Compares a lower-cased copy of the text from the last dot on with a fixed list: "a.b.MP4" gives
// ".mp4" and passes, "mp4" has no dot and fails.
bool IsClipName(std::string_view name) {
  if (name.empty() || name[0] == '.') return false;
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(name.substr(dot));
  for (char& c : ext) {
    // Folds ASCII letters only, so the result doesn't depend on the locale as std::tolower's
    // would.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext == ".mp4" || ext == ".mov" || ext == ".avi" || ext == ".mkv" || ext == ".m4v";
}

}  // namespace velt::video
