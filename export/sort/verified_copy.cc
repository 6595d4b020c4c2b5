// Verified copies and hard links.
#include "export/sort/verified_copy.h"

#include <cstdint>
#include <random>
#include <string>
#include <system_error>

#include "base/durable_file.h"
#include "base/os.h"
#include "prep/prep.h"

namespace velt::exporter {

namespace fs = std::filesystem;

namespace {

// A hidden name beside target that no other call picks: a random number
// from this thread's own generator, in a name of its own length whatever
// the target's.
fs::path TemporaryBeside(const fs::path& target) {
  thread_local std::mt19937_64 random(std::random_device{}());
  return target.parent_path() / os::PathFromText(base::ShortTemporaryName(random()));
}

std::unexpected<Error> FileError(std::string_view op, const fs::path& path,
                                 const std::error_code& ec) {
  return Fail(std::string(op) + " " + os::PathText(path) + ": " + ec.message());
}

std::string CrossDeviceMessage(const fs::path& source, const fs::path& where) {
  return "-link: " + os::PathText(source) + " and " + os::PathText(where) +
         " are on different file systems, which hard links cannot cross (leave out -link to copy)";
}

// What is at target already, compared with the source's bytes (or, for a
// link, the source's file).
Result<CopyOutcome> Existing(const fs::path& source, const fs::path& target,
                             const std::string* source_bytes, bool link) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(target, ec))) return CopyOutcome::kDifferent;
  if (link && fs::equivalent(source, target, ec)) return CopyOutcome::kSkipped;
  std::string read_source;
  if (source_bytes == nullptr) {
    const uintmax_t size = fs::file_size(source, ec);
    if (ec) return FileError("stat", source, ec);
    const uintmax_t target_size = fs::file_size(target, ec);
    if (ec) return FileError("stat", target, ec);
    if (size != target_size) return CopyOutcome::kDifferent;
    Result<std::string> bytes = os::ReadFile(source, prep::kMaxFileBytes);
    if (!bytes) return std::unexpected(bytes.error());
    read_source = std::move(*bytes);
    source_bytes = &read_source;
  }
  Result<std::string> there = os::ReadFile(target, prep::kMaxFileBytes);
  if (!there) return std::unexpected(there.error());
  return *there == *source_bytes ? CopyOutcome::kSkipped : CopyOutcome::kDifferent;
}

// Removes the temporary file when it has not been renamed.
class TemporaryFile {
 public:
  explicit TemporaryFile(fs::path path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    std::error_code ec;
    if (!path_.empty()) fs::remove(path_, ec);
  }
  const fs::path& path() const { return path_; }
  void Release() { path_.clear(); }

 private:
  fs::path path_;
};

Result<CopyOutcome> Link(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  fs::create_hard_link(source, target, ec);
  if (!ec) return CopyOutcome::kCopied;
  if (ec == std::errc::file_exists) return Existing(source, target, nullptr, true);
  if (ec == std::errc::cross_device_link)
    return Fail(CrossDeviceMessage(source, target.parent_path()));
  return Fail("link " + os::PathText(source) + " " + os::PathText(target) + ": " + ec.message());
}

Result<CopyOutcome> Copy(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  const fs::file_time_type modified = fs::last_write_time(source, ec);
  if (ec) return FileError("stat", source, ec);
  // Never through a link that appeared at the source meanwhile.
  Result<os::RegularFile> read = os::ReadRegularFile(source, prep::kMaxFileBytes);
  if (!read) return std::unexpected(read.error());
  std::string* bytes = &read->bytes;

  TemporaryFile temporary(TemporaryBeside(target));
  {
    Result<os::File> file = os::CreateFile(temporary.path(), {.exclusive = true, .mode = 0644});
    if (!file) {
      temporary.Release();  // not ours
      return std::unexpected(file.error());
    }
    if (Result<> r = file->Write(*bytes); !r) return std::unexpected(r.error());
    if (Result<> r = file->Sync(); !r) return std::unexpected(r.error());
    if (Result<> r = file->Close(); !r) return std::unexpected(r.error());
  }
  os::DropCachedPages(temporary.path());
  Result<std::string> written = os::ReadFile(temporary.path(), prep::kMaxFileBytes);
  if (!written) return std::unexpected(written.error());
  if (*written != *bytes) {
    return Fail(os::PathText(target) + ": the copy read back differs from " + os::PathText(source));
  }
  fs::last_write_time(temporary.path(), modified, ec);
  if (ec) return FileError("set the time of", temporary.path(), ec);

  Result<bool> renamed = os::RenameNoReplace(temporary.path(), target);
  if (!renamed) return std::unexpected(renamed.error());
  if (!*renamed) return Existing(source, target, &*bytes, false);
  temporary.Release();
  if (Result<> r = os::SyncFolder(target.parent_path()); !r) return std::unexpected(r.error());
  return CopyOutcome::kCopied;
}

}  // namespace

Result<CopyOutcome> CopyVerified(const fs::path& source, const fs::path& target, bool link) {
  std::error_code ec;
  if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) {
    return Existing(source, target, nullptr, link);
  }
  if (ec && ec != std::errc::no_such_file_or_directory) return FileError("stat", target, ec);
  fs::create_directories(target.parent_path(), ec);
  if (ec) return FileError("create folder", target.parent_path(), ec);
  return link ? Link(source, target) : Copy(source, target);
}

Result<> CheckHardLink(const fs::path& source, const fs::path& folder) {
  const fs::path probe = TemporaryBeside(folder / source.filename());
  std::error_code ec;
  fs::create_hard_link(source, probe, ec);
  if (ec == std::errc::cross_device_link) return Fail(CrossDeviceMessage(source, folder));
  if (ec)
    return Fail("link " + os::PathText(source) + " " + os::PathText(probe) + ": " + ec.message());
  fs::remove(probe, ec);
  return {};
}

}  // namespace velt::exporter
