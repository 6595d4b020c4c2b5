// Cameras as opposed to folders: a card's 100RECNX and 101RECNX are one
// camera when the clock or deployments file gives them one deploymentID.
// Pure functions; thread-safe.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace velt::exporter {

// The ID of a folder that no file names a camera for: the folder with "/"
// separators ("DCIM/100MEDIA"), "root" for the card's own folder ".".
std::string DefaultCameraId(std::string_view folder);

// The folder text with "\" turned into "/", as files name folders.
std::string SlashedFolder(std::string_view folder);

// The camera of each folder (by SlashedFolder) that a file names; the
// others are their own camera.
struct CameraMap {
  std::map<std::string, std::string> by_folder;

  // The camera of folder: by_folder's entry, else DefaultCameraId(folder).
  std::string CameraOf(std::string_view folder) const;
};

}  // namespace velt::exporter
