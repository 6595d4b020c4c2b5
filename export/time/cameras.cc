// Cameras of folders.
#include "export/time/cameras.h"

#include "base/path_text.h"

namespace velt::exporter {

std::string SlashedFolder(std::string_view folder) { return base::ForwardSlashed(folder); }

// Only the exact text "." becomes "root".
std::string DefaultCameraId(std::string_view folder) {
  return folder == "." ? "root" : SlashedFolder(folder);
}

std::string CameraMap::CameraOf(std::string_view folder) const {
  // Keys are slashed, so folder is converted before the lookup: "DCIM\100MEDIA" finds the entry
  // "DCIM/100MEDIA".
  auto at = by_folder.find(SlashedFolder(folder));
  return at != by_folder.end() ? at->second : DefaultCameraId(folder);
}

}  // namespace velt::exporter
