// The part of a run that an early stop keeps.
#include "classify/early_stop.h"

#include <algorithm>
#include <set>

#include "base/os.h"
#include "classify/pipeline.h"

namespace velt::classify {
namespace {

// The folder of an image as the per-folder tables group them.
std::string FolderOf(const std::string& file) {
  // Only the direct parent counts: "c/a/b/1.jpg" lies in "c/a/b", not in "c/a". A bare file name
  // gives an empty folder, which groups such files together.
  return os::PathText(os::PathFromText(file).parent_path());
}

}  // namespace

// Any other error, such as a failed read, still counts as handed out, and so does an empty one.
bool HandedOut(const results::ImageResult& r) { return r.error != kInterruptedError; }

int64_t HandedOutCount(const std::vector<results::ImageResult>& rows) {
  return std::count_if(rows.begin(), rows.end(), HandedOut);
}

ImageList HandedOutImages(const std::vector<std::string>& files,
                          const std::vector<results::ImageResult>& rows) {
  ImageList list;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!HandedOut(rows[i])) continue;
    list.files.push_back(files[i]);
    list.rows.push_back(rows[i]);
  }
  return list;
}

ImageList ReachedFolders(const std::vector<std::string>& files,
                         const std::vector<results::ImageResult>& rows) {
  // Two passes are needed, because an image can come before the one that marks its folder as
  // reached, and a folder's images may be scattered over the list.
  std::set<std::string> reached;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (HandedOut(rows[i])) reached.insert(FolderOf(files[i]));
  }
  ImageList list;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!reached.contains(FolderOf(files[i]))) continue;
    list.files.push_back(files[i]);
    list.rows.push_back(rows[i]);
  }
  return list;
}

std::string InterruptedLine(int64_t done, int64_t total) {
  std::string line = "velt: interrupted after " + std::to_string(done) + " of " +
                     std::to_string(total) + " images: their results are kept";
  // With 27 of 672 done the line names the other 645. When done equals total there is nothing to
  // list and the clause is left out.
  if (done < total) {
    line += "; the CSV lists the other " + std::to_string(total - done) + " with the error \"" +
            std::string(kInterruptedError) + "\"";
  }
  return line + "\n";
}

}  // namespace velt::classify
