// The input checks and the folder walk.
#include "classify/walk.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/file_identity.h"
#include "base/os.h"
#include "base/path_text.h"
#include "base/clip_name.h"

namespace velt::classify {
namespace {

namespace fs = std::filesystem;

// Whether a file of this name is an image: not hidden, and its extension
// (from the last "." on), lowercased, is ".jpg" or ".jpeg".
bool IsJpegName(std::string_view name) {
  if (name.empty() || name[0] == '.') return false;
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(name.substr(dot));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext == ".jpg" || ext == ".jpeg";
}

// The last element of a path text ("card" for "./card/").
std::string BaseName(std::string_view path) {
  std::string clean = base::CleanPath(path);
  size_t cut = clean.find_last_of(os::Separator());
  if (cut == std::string::npos || clean.size() == 1) return clean;
  return clean.substr(cut + 1);
}

// path made absolute against the working folder, cleaned; unchanged but
// cleaned when the working folder cannot be read. The platform's rules
// decide what is absolute: on Windows a path that starts with a separator
// lies on the working folder's drive, and "D:x" below drive D's working
// folder.
std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  // The working folder itself for an empty path, which std::filesystem
  // refuses to make absolute.
  fs::path abs = path.empty() ? fs::current_path(ec) : fs::absolute(os::PathFromText(path), ec);
  if (ec) return base::CleanPath(path);
  return base::CleanPath(os::PathText(abs));
}

// One entry of a folder listing; err is set when it could not be queried.
struct Entry {
  std::string name;
  fs::file_type type = fs::file_type::none;
  std::error_code err;
};

// A depth-first walk that collects the images and reports what it skips.
class Walker {
 public:
  explicit Walker(std::FILE* messages) : messages_(messages) {}

  void WalkRoot(const std::string& input) {
    std::error_code ec;
    fs::file_type type = os::EntryType(os::PathFromText(input), ec);
    if (ec) {
      skip(input, ec);
      return;
    }
    visit(input, BaseName(input), type, true);
  }

  std::vector<std::string> take() { return std::move(found_); }
  std::vector<std::string> take_clips() { return std::move(clips_); }

 private:
  void skip(const std::string& path, const std::error_code& ec) {
    std::string line = "velt: skipping " + PrintableName(path) + " " + ec.message() + "\n";
    std::fwrite(line.data(), 1, line.size(), messages_);
  }

  // A link has the type symlink here (on Windows any reparse point, a
  // junction too), so it is visited as a file and never entered.
  void visit(const std::string& path, std::string_view name, fs::file_type type, bool root) {
    if (type != fs::file_type::directory) {
      if (IsJpegName(name)) {
        found_.push_back(path);
      } else if (base::IsClipName(name)) {
        clips_.push_back(path);
      }
      return;
    }
    if (!root && name[0] == '.') return;

    // The whole listing is read before any entry is visited; a folder
    // whose listing fails part way contributes none of its entries.
    std::vector<Entry> entries;
    std::error_code ec;
    for (fs::directory_iterator it(os::PathFromText(path), ec), end; !ec && it != end;
         it.increment(ec)) {
      Entry e;
      e.name = os::PathText(it->path().filename());
      e.type = os::EntryType(it->path(), e.err);
      entries.push_back(std::move(e));
    }
    if (ec) {
      skip(path, ec);
      return;
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (const Entry& e : entries) {
      std::string child = base::JoinPath(path, e.name);
      if (e.err) {
        skip(child, e.err);
        continue;
      }
      visit(child, e.name, e.type, false);
    }
  }

  std::FILE* messages_;
  std::vector<std::string> found_;
  std::vector<std::string> clips_;
};

}  // namespace

bool InsideInput(const std::string& input, const std::string& csv) {
  return base::WritesInto(os::PathFromText(AbsolutePath(csv)),
                          os::PathFromText(AbsolutePath(input)));
}

Result<std::vector<std::string>> FindJpegs(const std::string& input, std::FILE* messages) {
  Result<Media> media = FindMedia(input, false, messages);
  if (!media) return std::unexpected(media.error());
  return std::move(media->files);
}

Result<Media> FindMedia(const std::string& input, bool video, std::FILE* messages) {
  Walker w(messages);
  w.WalkRoot(input);
  Media m;
  m.files = w.take();
  std::vector<std::string> clips = w.take_clips();
  m.clips = static_cast<int64_t>(clips.size());
  if (video) m.files.insert(m.files.end(), clips.begin(), clips.end());
  std::sort(m.files.begin(), m.files.end());
  return m;
}

Result<std::vector<std::string>> ListImages(const std::string& input, const std::string& csv,
                                            bool readonly, std::FILE* messages) {
  Result<Media> media = ListMedia(input, csv, readonly, false, messages);
  if (!media) return std::unexpected(media.error());
  return std::move(media->files);
}

Result<Media> ListMedia(const std::string& input, const std::string& csv, bool readonly, bool video,
                        std::FILE* messages) {
  std::error_code ec;
  fs::file_status st = fs::status(os::PathFromText(input), ec);
  if (ec || !fs::is_directory(st)) return Fail(input + " is not a folder");

  if (readonly && InsideInput(input, csv)) {
    return Fail("the CSV " + csv +
                " would be written inside the input folder (-readonly): choose -o elsewhere");
  }

  Result<Media> media = FindMedia(input, video, messages);
  if (!media) return media;
  if (media->files.empty()) return Fail("no .jpg files under " + input);
  if (base::SameFileIndex(os::PathFromText(csv), media->files)) {
    return Fail("the CSV " + csv + " is one of the images under " + input +
                ": choose -o elsewhere");
  }
  return media;
}

}  // namespace velt::classify
