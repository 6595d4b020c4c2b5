// Paths compared by identity.
#include "base/file_identity.h"

#include <system_error>

#include "base/os.h"

namespace velt::base {
namespace fs = std::filesystem;
namespace {

// Whether some file below folder, links not followed, is the file id.
bool TreeHolds(const fs::path& folder, const os::FileId& id) {
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (os::EntryType(it->path(), type_ec) != fs::file_type::regular || type_ec) continue;
    Result<os::FileId> other = os::IdentityOf(it->path());
    if (other && other->SameAs(id)) return true;
  }
  return false;
}

}  // namespace

bool LiesInside(const fs::path& path, const fs::path& folder) {
  Result<os::FileId> target = os::IdentityOf(folder);
  if (!target) return false;

  std::error_code ec;
  fs::path existing = path.empty() ? fs::current_path(ec) : fs::absolute(path, ec);
  if (ec) return false;
  // A dangling link: writing through it creates the file it names.
  for (int hops = 0; hops < 40 && !fs::exists(existing, ec); ++hops) {
    std::error_code link_ec;
    if (os::EntryType(existing, link_ec) != fs::file_type::symlink || link_ec) break;
    fs::path target = fs::read_symlink(existing, link_ec);
    if (link_ec) break;
    existing = target.is_absolute() ? target : existing.parent_path() / target;
  }
  // The deepest part of the path that exists; a name still to be created
  // lands in it.
  while (!fs::exists(existing, ec)) {
    if (!existing.has_relative_path()) return false;
    existing = existing.parent_path();
  }
  Result<fs::path> resolved = os::ResolvePath(existing);
  if (!resolved) return false;
  // With no link left on the way, each parent is the folder that holds it.
  for (fs::path p = *resolved;; p = p.parent_path()) {
    Result<os::FileId> id = os::IdentityOf(p);
    if (id && id->SameAs(*target)) return true;
    if (!p.has_relative_path()) return false;
  }
}

bool WritesInto(const fs::path& path, const fs::path& folder) {
  if (LiesInside(path, folder)) return true;
  Result<os::FileId> id = os::IdentityOf(path);
  if (!id || id->links < 2) return false;
  Result<fs::path> root = os::ResolvePath(folder);
  return root && TreeHolds(*root, *id);
}

std::optional<size_t> SameFileIndex(const fs::path& path, const std::vector<std::string>& files) {
  Result<os::FileId> id = os::IdentityOf(path);
  if (!id) return std::nullopt;
  for (size_t i = 0; i < files.size(); ++i) {
    Result<os::FileId> other = os::IdentityOf(os::PathFromText(files[i]));
    if (other && other->SameAs(*id)) return i;
  }
  return std::nullopt;
}

std::optional<GuardedFile> GuardedFileAt(const fs::path& output,
                                         const std::vector<GuardedFile>& guarded) {
  Result<os::FileId> id = os::IdentityOf(output);
  if (!id) return std::nullopt;
  for (const GuardedFile& g : guarded) {
    Result<os::FileId> other = os::IdentityOf(g.path);
    if (other && other->SameAs(*id)) return g;
  }
  return std::nullopt;
}

}  // namespace velt::base
