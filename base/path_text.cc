// Lexical path rules: cleaning, joining and relative texts.
#include "base/path_text.h"

#include <filesystem>
#include <vector>

#include "base/os.h"

namespace velt::base {
namespace {

namespace fs = std::filesystem;

bool IsSeparator(char c) { return c == '/' || c == os::Separator(); }

// The elements of a relative path joined by the platform's separator.
std::string Joined(const fs::path& p) {
  std::string out;
  for (const fs::path& part : p) {
    if (!out.empty()) out += os::Separator();
    out += os::PathText(part);
  }
  return out;
}

std::optional<fs::path> RelativePath(std::string_view root, std::string_view file) {
  fs::path base = os::PathFromText(root).lexically_normal();
  fs::path rel = os::PathFromText(file).lexically_normal().lexically_relative(base);
  if (rel.empty()) return std::nullopt;
  return rel;
}

}  // namespace

std::string CleanPath(std::string_view path) {
  // The root stays as it is, with the platform's separators: "/", and on
  // Windows also a drive ("C:" followed by a separator or not) or a share
  // ("\\server\share" and its separator).
  std::string root(path.substr(0, os::PathRootLength(path)));
  for (char& c : root) {
    if (IsSeparator(c)) c = os::Separator();
  }
  const bool rooted = !root.empty() && IsSeparator(root.back());
  std::vector<std::string_view> parts;
  size_t i = root.size();
  while (i < path.size()) {
    if (IsSeparator(path[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string_view part = path.substr(i, end - i);
    i = end;
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);  // a relative path may climb; the root has no parent
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = root;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += os::Separator();
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return CleanPath(name);
  std::string joined(folder);
  // A folder that ends in a separator takes the name as it is: another
  // separator after Windows' root "\" would start a network path ("\\x").
  // So does a bare Windows drive ("C:"), to stay relative to that drive's
  // working folder ("C:x").
  const size_t root = os::PathRootLength(folder);
  const bool bare_drive = root == folder.size() && !IsSeparator(folder[0]);
  if (!IsSeparator(folder.back()) && !bare_drive) joined += os::Separator();
  joined += name;
  return CleanPath(joined);
}

std::optional<std::string> RelativeText(std::string_view root, std::string_view file) {
  std::optional<fs::path> rel = RelativePath(root, file);
  if (!rel) return std::nullopt;
  return Joined(*rel);
}

std::string FolderText(std::string_view root, std::string_view file) {
  std::optional<fs::path> rel = RelativePath(root, file);
  if (!rel || !rel->has_parent_path()) return ".";
  return Joined(rel->parent_path());
}

std::string ForwardSlashed(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

}  // namespace velt::base
