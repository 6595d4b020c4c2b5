// Table cells joined to the card.
#include "export/common/card_file.h"

#include "base/file_identity.h"
#include "base/os.h"

namespace velt::exporter {

namespace fs = std::filesystem;

Result<fs::path> CardRelativePath(std::string_view cell) {
  const fs::path file = os::PathFromText(cell);
  bool inside = !cell.empty() && !file.has_root_path() && !file.has_root_name();
  for (const fs::path& element : file) {
    // A trailing separator shows up as an empty last element: "DCIM/" gives "DCIM" and "", and is
    // refused.
    if (element == ".." || element == "." || element.empty()) inside = false;
  }
  if (!inside) return Fail("file " + std::string(cell) + ": not a path inside the card");
  return file;
}

Result<fs::path> CardFiles::Path(std::string_view cell) {
  Result<fs::path> relative = CardRelativePath(cell);
  if (!relative) return std::unexpected(relative.error());
  const fs::path folder = relative->parent_path();
  auto it = inside_.find(folder);
  if (it == inside_.end()) {
    // An empty folder means a file at the top of the card, which needs no identity check. The
    // answer is kept whether true or false, so a folder is checked once for all its files.
    it = inside_.emplace(folder, folder.empty() || base::LiesInside(card_ / folder, card_)).first;
  }
  std::error_code ec;
  const fs::path path = card_ / *relative;
  // Only folders are remembered; the file itself is looked at on each call, since it may be a link
  // in a good folder.
  const bool link = os::EntryType(path, ec) == fs::file_type::symlink;
  if (!it->second || (link && !base::LiesInside(path, card_))) {
    return Fail("file " + std::string(cell) + ": leads out of the card " + os::PathText(card_) +
                " through a link");
  }
  return path;
}

}  // namespace velt::exporter
