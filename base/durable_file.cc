// Durable replacement of a file through a hidden temporary file in the same
// folder. No shared state; concurrent writers of one path each use their own
// temporary file and the later rename wins.
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include "base/os.h"
#include "base/durable_file.h"
#include "base/durable_file_internal.h"

namespace velt {
namespace {

// Draws at most this many names before giving up with the last creation
// error; with random 32-bit numbers a second draw is already rare.
constexpr int kMaxNameTries = 100;

// Removes the temporary file when it goes, unless the rename took it.
class TempName {
 public:
  explicit TempName(std::filesystem::path p) : path_(std::move(p)) {}
  TempName(const TempName&) = delete;
  TempName& operator=(const TempName&) = delete;
  ~TempName() {
    if (armed_) {
      std::error_code ignored;
      std::filesystem::remove(path_, ignored);
    }
  }
  const std::filesystem::path& path() const { return path_; }
  // After a successful rename nothing is left under the name, and removing
  // it then could hit a file another writer has just created.
  void Release() { armed_ = false; }

 private:
  std::filesystem::path path_;
  bool armed_ = true;
};

// Whether something exists under p (a link counts, dangling or not).
bool Taken(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

}  // namespace

Result<> ReplaceFileDurably(const std::filesystem::path& path, std::string_view contents, int mode,
                            const std::function<uint64_t()>& next_number) {
  const std::filesystem::path folder = path.parent_path();
  const std::string prefix = "." + os::PathText(path.filename()) + ".tmp";

  std::filesystem::path tmp_path;
  Result<os::File> created = Fail("no temporary name tried");
  for (int i = 0; i < kMaxNameTries; ++i) {
    tmp_path = folder / os::PathFromText(prefix + std::to_string(next_number()));
    created = os::CreateFile(tmp_path, /*exclusive=*/true, 0600);
    // Only a name that is taken is worth another draw; any other failure
    // (no such folder, no permission, name too long) would repeat.
    if (created || !Taken(tmp_path)) break;
  }
  if (!created) return std::unexpected(created.error());
  TempName tmp(tmp_path);
  os::File& file = *created;

  if (Result<> r = file.Write(contents); !r) {
    (void)file.Close();
    return r;
  }
  if (Result<> r = file.Sync(); !r) {
    (void)file.Close();
    return r;
  }
  if (Result<> r = file.Close(); !r) return r;
  if (Result<> r = os::SetMode(tmp.path(), mode); !r) return r;
  if (Result<> r = os::ReplaceFile(tmp.path(), path); !r) return r;
  tmp.Release();
  // Flush the folder so that the new name itself survives a power cut.
  return os::SyncFolder(folder);
}

Result<> ReplaceFileDurably(const std::filesystem::path& path, std::string_view contents,
                            int mode) {
  std::random_device seed;
  std::mt19937_64 rng((static_cast<uint64_t>(seed()) << 32) ^ seed());
  return ReplaceFileDurably(path, contents, mode, [&rng] { return rng() & 0xffffffffu; });
}

std::optional<std::string> TemporaryFileTarget(std::string_view name) {
  constexpr std::string_view kTmp = ".tmp";
  const size_t at = name.rfind(kTmp);
  if (at == std::string_view::npos || at < 2 || name[0] != '.') return std::nullopt;
  const std::string_view digits = name.substr(at + kTmp.size());
  if (digits.empty() || digits.size() > 20) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return std::string(name.substr(1, at - 1));
}

}  // namespace velt
