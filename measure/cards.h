// The benchmarks' pictures: camera-like JPEGs made once into a cache folder
// and reused by later runs, and folders of many names for them. Functions
// without shared state; concurrent calls on different folders need no
// coordination.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"

namespace velt::measure {

struct PictureSize {
  int width = 0, height = 0;
  std::string Name() const;  // "1920x1080"
};

// `distinct` pictures of one size in folder (created when missing): YCbCr
// 4:2:0 baseline at quality 90, an EXIF capture time, different scenes.
// Files already there are taken as they are; new ones are written under a
// temporary name and renamed, so an interrupted run leaves no half file; a
// line on messages (unless nullptr) says how many are made. Returns their
// paths.
Result<std::vector<std::string>> CachedPictures(const std::filesystem::path& folder,
                                                PictureSize size, int distinct,
                                                std::FILE* messages = stderr);

// A folder beside the pictures' holding `count` names, hard links to the
// pictures in turn (a card of that many images that takes no more disk
// than the pictures). Made once; an existing folder with that many names is
// reused.
Result<std::filesystem::path> LinkedCard(const std::vector<std::string>& pictures, int count);

// files repeated in order until there are count entries.
std::vector<std::string> Cycle(const std::vector<std::string>& files, size_t count);

}  // namespace velt::measure
