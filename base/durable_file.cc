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

// How the temporary file of one replacement is made: created with
// create_mode (before the umask), set to final_mode before the rename when
// there is one.
struct TemporaryMode {
  int create_mode;
  std::optional<int> final_mode;
  // A temporary file that cannot be created (for a reason other than every
  // name tried being taken) is reported as the creation of the target.
  bool creation_names_target;
};

// The creation error of the temporary file at tmp as that of path:
// "open TMP: reason" becomes "open PATH: reason".
Error AsCreationOf(const std::filesystem::path& path, const std::filesystem::path& tmp,
                   Error error) {
  const std::string prefix = "open " + os::PathText(tmp) + ": ";
  if (error.message.starts_with(prefix)) {
    error.message = "open " + os::PathText(path) + ": " + error.message.substr(prefix.size());
  }
  return error;
}

// The steps both replacements share.
Result<> ReplaceThroughTemporary(const std::filesystem::path& path, std::string_view contents,
                                 const TemporaryMode& how,
                                 const std::function<uint64_t()>& next_number) {
  const std::filesystem::path folder = path.parent_path();
  const std::string prefix = "." + os::PathText(path.filename()) + ".tmp";

  std::filesystem::path tmp_path;
  Result<os::File> created = Fail("no temporary name tried");
  for (int i = 0; i < kMaxNameTries; ++i) {
    tmp_path = folder / os::PathFromText(prefix + std::to_string(next_number()));
    created = os::CreateFile(tmp_path, /*exclusive=*/true, how.create_mode);
    // Only a name that is taken is worth another draw; any other failure
    // (no such folder, no permission, name too long) would repeat.
    if (created || !Taken(tmp_path)) break;
  }
  if (!created) {
    if (how.creation_names_target && !Taken(tmp_path)) {
      return std::unexpected(AsCreationOf(path, tmp_path, created.error()));
    }
    return std::unexpected(created.error());
  }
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
  if (how.final_mode) {
    if (Result<> r = os::SetMode(tmp.path(), *how.final_mode); !r) return r;
  }
  if (Result<> r = os::ReplaceFile(tmp.path(), path); !r) return r;
  tmp.Release();
  // Flush the folder so that the new name itself survives a power cut.
  return os::SyncFolder(folder);
}

// Random 32-bit numbers for temporary names, from a generator of its own.
std::function<uint64_t()> RandomNumbers() {
  std::random_device seed;
  return [rng = std::mt19937_64((static_cast<uint64_t>(seed()) << 32) ^ seed())]() mutable {
    return rng() & 0xffffffffu;
  };
}

}  // namespace

Result<> ReplaceFileDurably(const std::filesystem::path& path, std::string_view contents, int mode,
                            const std::function<uint64_t()>& next_number) {
  return ReplaceThroughTemporary(path, contents, {0600, mode, false}, next_number);
}

Result<> ReplaceFileKeepingMode(const std::filesystem::path& path, std::string_view contents,
                                int new_mode, const std::function<uint64_t()>& next_number) {
  std::error_code ec;
  if (os::EntryType(path, ec) == std::filesystem::file_type::regular) {
    const std::filesystem::perms bits = std::filesystem::status(path, ec).permissions();
    if (!ec && bits != std::filesystem::perms::unknown) {
      const int mode = static_cast<int>(bits & std::filesystem::perms::all);
      return ReplaceThroughTemporary(path, contents, {0600, mode, true}, next_number);
    }
  }
  // Created with new_mode, the temporary file gets the umask applied by the
  // system, as a new file should; nothing sets its mode afterwards.
  return ReplaceThroughTemporary(path, contents, {new_mode, std::nullopt, true}, next_number);
}

Result<> ReplaceFileDurably(const std::filesystem::path& path, std::string_view contents,
                            int mode) {
  return ReplaceFileDurably(path, contents, mode, RandomNumbers());
}

Result<> ReplaceFileKeepingMode(const std::filesystem::path& path, std::string_view contents,
                                int new_mode) {
  return ReplaceFileKeepingMode(path, contents, new_mode, RandomNumbers());
}

}  // namespace velt
