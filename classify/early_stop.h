// What a run that an interrupt stopped early keeps: the images that the
// pipeline handed out, the folders they lie in, and the line that tells the
// user. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "results/image_result.h"

namespace velt::classify {

// Image paths and their results, in the same order.
struct ImageList {
  std::vector<std::string> files;
  std::vector<results::ImageResult> rows;
};

// Whether the pipeline handed the image out: its result does not hold the
// error kInterruptedError (classify/pipeline.h).
bool HandedOut(const results::ImageResult& r);

// The number of results that HandedOut.
int64_t HandedOutCount(const std::vector<results::ImageResult>& rows);

// The images handed out, in list order.
// REQUIRES: rows.size() == files.size().
ImageList HandedOutImages(const std::vector<std::string>& files,
                          const std::vector<results::ImageResult>& rows);

// Every image, handed out or not, of each folder that holds an image handed
// out (a folder being the directory part of a path as it stands in files),
// in list order.
// REQUIRES: rows.size() == files.size().
ImageList ReachedFolders(const std::vector<std::string>& files,
                         const std::vector<results::ImageResult>& rows);

// "velt: interrupted after DONE of TOTAL images: their results are kept",
// then, when some were not handed out, "; the CSV lists the other N with the
// error "interrupted"", and a line break.
std::string InterruptedLine(int64_t done, int64_t total);

}  // namespace velt::classify
