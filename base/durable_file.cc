// Durable replacement of a file through a hidden temporary file in the same
// folder, whole or staged in two halves. No shared state; concurrent writers
// of one path each use their own temporary file and the later rename wins.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/os.h"
#include "base/durable_file.h"
#include "base/durable_file_internal.h"
#include "base/parallel_for.h"

namespace velt::base {
namespace {

// Draws at most this many names before giving up with the last creation
// error; with random 32-bit numbers a second draw is already rare.
constexpr int kMaxNameTries = 100;

// What a short temporary name holds around its 8 digits.
constexpr std::string_view kShortPrefix = ".velt-";
constexpr std::string_view kShortSuffix = ".tmp";

// Whether something exists under p (a link counts, dangling or not).
bool Taken(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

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

// Random 32-bit numbers for temporary names, from a generator of the call's own.
std::function<uint64_t()> RandomNumbers() {
  std::random_device seed;
  auto rng = std::make_shared<std::mt19937_64>((static_cast<uint64_t>(seed()) << 32) ^ seed());
  return [rng] { return (*rng)() & 0xffffffffu; };
}

}  // namespace

Result<StagedFile> StagedFile::StageWith(const std::filesystem::path& path,
                                         std::string_view contents, int create_mode,
                                         std::optional<int> final_mode, bool creation_names_target,
                                         const std::function<uint64_t()>& next_number,
                                         TemporaryNaming naming) {
  const std::filesystem::path folder = path.parent_path();
  const std::string prefix = "." + os::PathText(path.filename()) + ".tmp";
  const bool short_name = naming == TemporaryNaming::kShort;
  creation_names_target = creation_names_target || short_name;

  std::filesystem::path tmp_path;
  Result<os::File> created = Fail("no temporary name tried");
  for (int i = 0; i < kMaxNameTries; ++i) {
    const uint64_t n = next_number();
    tmp_path =
        folder / os::PathFromText(short_name ? ShortTemporaryName(n) : prefix + std::to_string(n));
    created = os::CreateFile(tmp_path, {.exclusive = true, .mode = create_mode});
    // Only a name that is taken is worth another draw; any other failure
    // (no such folder, no permission, name too long) would repeat.
    if (created || !Taken(tmp_path)) break;
  }
  if (!created) {
    if (creation_names_target && !Taken(tmp_path)) {
      return std::unexpected(AsCreationOf(path, tmp_path, created.error()));
    }
    return std::unexpected(created.error());
  }
  // From here on every way out but success removes the temporary file.
  StagedFile staged(path, tmp_path);
  os::File& file = *created;

  if (Result<> r = file.Write(contents); !r) {
    (void)file.Close();
    return std::unexpected(r.error());
  }
  if (Result<> r = file.Sync(); !r) {
    (void)file.Close();
    return std::unexpected(r.error());
  }
  if (Result<> r = file.Close(); !r) return std::unexpected(r.error());
  if (final_mode) {
    if (Result<> r = os::SetMode(tmp_path, *final_mode); !r) return std::unexpected(r.error());
  }
  return staged;
}

Result<StagedFile> StagedFile::Stage(const std::filesystem::path& path, std::string_view contents,
                                     int mode, const std::function<uint64_t()>& next_number) {
  return StageWith(path, contents, 0600, mode, false, next_number);
}

Result<StagedFile> StagedFile::Stage(const std::filesystem::path& path, std::string_view contents,
                                     int mode) {
  return Stage(path, contents, mode, RandomNumbers());
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::move(other.temporary_)) {
  other.temporary_.clear();
}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    RemoveTemporary();
    target_ = std::move(other.target_);
    temporary_ = std::move(other.temporary_);
    other.temporary_.clear();
  }
  return *this;
}

StagedFile::~StagedFile() { RemoveTemporary(); }

void StagedFile::RemoveTemporary() {
  if (temporary_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(temporary_, ignored);
  temporary_.clear();
}

Result<> StagedFile::Commit() {
  if (Result<> r = os::ReplaceFile(temporary_, target_); !r) return r;
  // Nothing is left under the name now, and removing it later could hit a
  // file that another writer has just created.
  temporary_.clear();
  return {};
}

std::vector<Result<StagedFile>> StageFiles(std::span<const FileToStage> files, int tasks,
                                           const std::function<void()>& done) {
  std::vector<std::optional<Result<StagedFile>>> slots(files.size());
  std::mutex done_mu;
  ParallelFor(files.size(), tasks, [&](size_t i) {
    slots[i].emplace(StagedFile::StageWith(files[i].path, files[i].contents, 0600, files[i].mode,
                                           false, RandomNumbers(), files[i].naming));
    if (done) {
      std::lock_guard lock(done_mu);
      done();
    }
  });
  std::vector<Result<StagedFile>> staged;
  staged.reserve(files.size());
  for (auto& slot : slots) staged.push_back(std::move(*slot));
  return staged;
}

namespace {

// Stages path's new contents as ReplaceFileKeepingMode wants them, commits
// them and flushes the folder.
Result<> ReplaceStaged(Result<StagedFile> staged) {
  if (!staged) return std::unexpected(staged.error());
  if (Result<> r = staged->Commit(); !r) return r;
  // Flush the folder so that the new name itself survives a power cut.
  return os::SyncFolder(staged->target().parent_path());
}

}  // namespace

Result<> ReplaceFileKeepingMode(const std::filesystem::path& path, std::string_view contents,
                                int new_mode, const std::function<uint64_t()>& next_number) {
  std::error_code ec;
  if (os::EntryType(path, ec) == std::filesystem::file_type::regular) {
    const std::filesystem::perms bits = std::filesystem::status(path, ec).permissions();
    if (!ec && bits != std::filesystem::perms::unknown) {
      const int mode = static_cast<int>(bits & std::filesystem::perms::all);
      return ReplaceStaged(StagedFile::StageWith(path, contents, 0600, mode, true, next_number));
    }
  }
  // Created with new_mode, the temporary file gets the umask applied by the
  // system, as a new file should; nothing sets its mode afterwards.
  return ReplaceStaged(
      StagedFile::StageWith(path, contents, new_mode, std::nullopt, true, next_number));
}

Result<> ReplaceFileKeepingMode(const std::filesystem::path& path, std::string_view contents,
                                int new_mode) {
  return ReplaceFileKeepingMode(path, contents, new_mode, RandomNumbers());
}

Result<> ReplaceFileDurably(const std::filesystem::path& path, std::string_view contents, int mode,
                            const std::function<uint64_t()>& next_number) {
  Result<StagedFile> staged = StagedFile::Stage(path, contents, mode, next_number);
  if (!staged) return std::unexpected(staged.error());
  if (Result<> r = staged->Commit(); !r) return r;
  // Flush the folder so that the new name itself survives a power cut.
  return os::SyncFolder(path.parent_path());
}

Result<> ReplaceFileDurably(const std::filesystem::path& path, std::string_view contents,
                            int mode) {
  return ReplaceFileDurably(path, contents, mode, RandomNumbers());
}

std::string ShortTemporaryName(uint64_t number) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(number & 0xffffffffu));
  return std::string(kShortPrefix) + digits + std::string(kShortSuffix);
}

bool IsShortTemporaryName(std::string_view name) {
  if (name.size() != kShortPrefix.size() + 8 + kShortSuffix.size() ||
      !name.starts_with(kShortPrefix) || !name.ends_with(kShortSuffix)) {
    return false;
  }
  for (char c : name.substr(kShortPrefix.size(), 8)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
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

}  // namespace velt::base
