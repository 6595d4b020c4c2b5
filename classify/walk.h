// The input checks of a run and the search for JPEG images below the input
// folder. Thread-safe; the file
// system may change under a walk, which then reports what it met.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velt::classify {

// The image list of input after the checks of a run, in this order:
// "%s is not a folder" (input, following links, is missing or no folder);
// with readonly, "the CSV %s would be written inside the input folder
// (-readonly): choose -o elsewhere" when InsideInput(input, csv);
// "no .jpg files under %s" when the walk finds nothing; and "the CSV %s is
// one of the images under %s: choose -o elsewhere" when csv is the same
// file as one of the images found (base/file_identity.h). Paths as typed.
Result<std::vector<std::string>> ListImages(const std::string& input, const std::string& csv,
                                            bool readonly, std::FILE* messages = stderr);

// Whether writing the file csv would write into the folder input, both
// taken against the working folder, decided by identity
// (WritesInto, base/file_identity.h): csv's folder or csv itself lies in
// input, or csv is a hard link to a file of input. False when input cannot
// be queried.
bool InsideInput(const std::string& input, const std::string& csv);

// The JPEG files below input, sorted byte-wise: files named *.jpg or *.jpeg
// in any case whose names do not begin with ".", each as input joined with
// its relative path. Folders are visited in name order; links are never
// followed; folders whose names begin with "." are skipped below input. An
// entry that cannot be queried or a folder that cannot be listed is skipped
// with the line "velt: skipping PATH MESSAGE" on messages, so the walk
// itself never fails.
Result<std::vector<std::string>> FindJpegs(const std::string& input, std::FILE* messages = stderr);

// What a walk found: the files to classify, sorted byte-wise, and the
// number of video clips found (base/clip_name.h: *.mp4 *.mov *.avi *.mkv
// *.m4v in any case, not hidden), among the files or, without video, left
// out of them.
struct Media {
  std::vector<std::string> files;
  int64_t clips = 0;
};

// FindJpegs that also counts the clips, and with video lists them among
// the images, by the same rules.
Result<Media> FindMedia(const std::string& input, bool video, std::FILE* messages = stderr);

// ListImages over FindMedia: the same checks and messages; "no .jpg files
// under %s" when nothing is found to classify.
Result<Media> ListMedia(const std::string& input, const std::string& csv, bool readonly, bool video,
                        std::FILE* messages = stderr);

}  // namespace velt::classify
