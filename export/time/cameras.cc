// Cameras of folders.
#include "export/time/cameras.h"

namespace velt::exporter {

std::string SlashedFolder(std::string_view folder) {
  std::string s(folder);
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

std::string DefaultCameraId(std::string_view folder) {
  return folder == "." ? "root" : SlashedFolder(folder);
}

std::string CameraMap::CameraOf(std::string_view folder) const {
  auto at = by_folder.find(SlashedFolder(folder));
  return at != by_folder.end() ? at->second : DefaultCameraId(folder);
}

}  // namespace velt::exporter
