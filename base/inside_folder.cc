// Paths inside folders, by file identity.
#include "base/inside_folder.h"

#include <system_error>

#include "base/os.h"

namespace velt {

namespace fs = std::filesystem;

bool IsInsideFolder(const fs::path& folder, const fs::path& path) {
  std::error_code ec;
  const fs::file_status folder_status = fs::status(folder, ec);
  if (ec || !fs::is_directory(folder_status)) return false;

  // The working folder itself for an empty path, which std::filesystem
  // refuses to make absolute.
  fs::path place = path.empty() ? fs::current_path(ec) : fs::absolute(path, ec);
  if (ec) return false;
  place = place.lexically_normal();
  // A link that leads to nothing yet (a file about to be written through
  // it) stands for where it leads.
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(place, ec)) &&
                     !fs::exists(fs::status(place, ec));
       ++hops) {
    const fs::path target = fs::read_symlink(place, ec);
    if (ec) break;
    place = (place.parent_path() / target).lexically_normal();
  }
  // Up to the longest part that exists: what does not exist yet can only
  // lie further down.
  while (!fs::exists(fs::symlink_status(place, ec)) && place.has_relative_path()) {
    place = place.parent_path();
  }
  Result<fs::path> resolved = os::ResolvePath(place);
  if (!resolved) return false;
  for (fs::path p = *resolved;; p = p.parent_path()) {
    if (fs::equivalent(p, folder, ec)) return true;
    if (!p.has_relative_path()) return false;
  }
}

}  // namespace velt
