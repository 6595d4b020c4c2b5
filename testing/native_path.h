// Paths that tests write with "/", in the platform's separators. Test-only.
#pragma once

#include <string>

#include "base/os.h"

namespace velt {

// path with each "/" made the platform's separator, as the walk gives the
// image paths.
inline std::string Native(std::string path) {
  for (char& c : path) {
    if (c == '/') c = os::Separator();
  }
  return path;
}

}  // namespace velt
