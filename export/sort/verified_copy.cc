// Verified copies and hard links.
#include "export/sort/verified_copy.h"

#include <cstdint>
#include <random>
#include <string>
#include <system_error>

#include "base/durable_file.h"
#include "base/os.h"

namespace velt::exporter {

namespace fs = std::filesystem;

namespace {

// Files are copied and compared this much at a time, so that a clip of
// gigabytes needs no more memory than a picture.
constexpr size_t kChunkBytes = size_t{1} << 20;

// A hidden name beside target that no other call picks: a random number
// from this thread's own generator, in a name of its own length whatever
// the target's.
fs::path TemporaryBeside(const fs::path& target) {
  // Each thread seeds its own generator once, so parallel copies need no lock to pick names.
  thread_local std::mt19937_64 random(std::random_device{}());
  // Staying in target's folder keeps the later rename within one folder.
  return target.parent_path() / os::PathFromText(base::ShortTemporaryName(random()));
}

// Returned as std::unexpected, so that it converts to whichever Result the caller returns.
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
Result<CopyOutcome> Existing(const fs::path& source, const fs::path& target, bool link) {
  std::error_code ec;
  // symlink_status looks at the name itself, so a link at target is different even if it leads to
  // the same bytes. A folder, or a status that cannot be read, ends here too.
  if (!fs::is_regular_file(fs::symlink_status(target, ec))) return CopyOutcome::kDifferent;
  // The source's own file needs no reading. Otherwise the bytes decide, so with link an equal
  // separate copy is skipped as well.
  if (link && fs::equivalent(source, target, ec)) return CopyOutcome::kSkipped;
  Result<bool> same = SameBytes(source, target);
  if (!same) return std::unexpected(same.error());
  return *same ? CopyOutcome::kSkipped : CopyOutcome::kDifferent;
}

// Removes the temporary file when it has not been renamed.
class TemporaryFile {
 public:
  explicit TemporaryFile(fs::path path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  // Runs on each early return of Copy. A failed removal is ignored, as the error that led here is
  // the one to report; an empty path means there is nothing to remove.
  ~TemporaryFile() {
    std::error_code ec;
    if (!path_.empty()) fs::remove(path_, ec);
  }
  const fs::path& path() const { return path_; }
  void Release() { path_.clear(); }

 private:
  fs::path path_;
};

// Needs no temporary name: a hard link appears with its full contents at once, and making one
// fails if the name is taken.
Result<CopyOutcome> Link(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  fs::create_hard_link(source, target, ec);
  if (!ec) return CopyOutcome::kCopied;
  // Something took the name after CopyVerified looked; it is judged as if it had been there from
  // the start.
  if (ec == std::errc::file_exists) return Existing(source, target, true);
  if (ec == std::errc::cross_device_link)
    return Fail(CrossDeviceMessage(source, target.parent_path()));
  return Fail("link " + os::PathText(source) + " " + os::PathText(target) + ": " + ec.message());
}

Result<CopyOutcome> Copy(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  // Taken before any file is made, so a missing source fails here, with "stat" in its message.
  const fs::file_time_type modified = fs::last_write_time(source, ec);
  if (ec) return FileError("stat", source, ec);
  // Never through a link that appeared at the source meanwhile.
  Result<os::InputFile> read = os::InputFile::Open(source, false);
  if (!read) return std::unexpected(read.error());

  // Outlives the file object in the block below, which is therefore gone before this name is read
  // back, renamed or removed.
  TemporaryFile temporary(TemporaryBeside(target));
  {
    // With exclusive a name already in use is an error, and Release then keeps the destructor from
    // removing that other file.
    Result<os::File> file = os::CreateFile(temporary.path(), {.exclusive = true, .mode = 0644});
    if (!file) {
      temporary.Release();  // not ours
      return std::unexpected(file.error());
    }
    std::string chunk(kChunkBytes, '\0');
    for (;;) {
      // A read may bring less than a chunk; only 0 means the end. With full reads, 2.5 MiB are
      // written as 1, 1 and 0.5 MiB, and the fourth read returns 0.
      Result<size_t> n = read->Read(chunk.data(), chunk.size());
      if (!n) return std::unexpected(n.error());
      if (*n == 0) break;
      if (Result<> r = file->Write(std::string_view(chunk.data(), *n)); !r) {
        return std::unexpected(r.error());
      }
    }
    // Write errors may show up only when flushing or closing, so both results count before the
    // copy is compared.
    if (Result<> r = file->Sync(); !r) return std::unexpected(r.error());
    if (Result<> r = file->Close(); !r) return std::unexpected(r.error());
  }
  // Has to follow the flush and precede SameBytes, so that the comparison reads the device where
  // the system allows it.
  os::DropCachedPages(temporary.path());
  Result<bool> same = SameBytes(source, temporary.path());
  if (!same) return std::unexpected(same.error());
  if (!*same) {
    return Fail(os::PathText(target) + ": the copy read back differs from " + os::PathText(source));
  }
  // Set after the last write, which would change the time again, and before the rename, so that
  // the file does not show up at target with a wrong time.
  fs::last_write_time(temporary.path(), modified, ec);
  if (ec) return FileError("set the time of", temporary.path(), ec);

  Result<bool> renamed = os::RenameNoReplace(temporary.path(), target);
  if (!renamed) return std::unexpected(renamed.error());
  // The name was taken meanwhile. The temporary file has not been released, so it is removed on
  // return.
  if (!*renamed) return Existing(source, target, false);
  temporary.Release();
  // Flushes the folder's entry for the new name. On an error here the complete target stays in
  // place, and a later call would skip it.
  if (Result<> r = os::SyncFolder(target.parent_path()); !r) return std::unexpected(r.error());
  return CopyOutcome::kCopied;
}

}  // namespace

Result<CopyOutcome> CopyVerified(const fs::path& source, const fs::path& target, bool link) {
  std::error_code ec;
  // Not following links makes a dangling link at target count as something that is there.
  if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) {
    return Existing(source, target, link);
  }
  // not_found can come with another error, for instance when a plain file stands where the path
  // needs a folder.
  if (ec && ec != std::errc::no_such_file_or_directory) return FileError("stat", target, ec);
  // The folders are made before the source is looked at, so they remain when the source turns out
  // to be missing.
  fs::create_directories(target.parent_path(), ec);
  if (ec) return FileError("create folder", target.parent_path(), ec);
  return link ? Link(source, target) : Copy(source, target);
}

Result<bool> SameBytes(const fs::path& a, const fs::path& b) {
  Result<os::InputFile> first = os::InputFile::Open(a, false);
  if (!first) return std::unexpected(first.error());
  Result<os::InputFile> second = os::InputFile::Open(b, false);
  if (!second) return std::unexpected(second.error());
  // Files of different length are settled without reading them.
  if (first->Size() != second->Size()) return false;
  std::string x(kChunkBytes, '\0'), y(kChunkBytes, '\0');
  for (;;) {
    // Each read fills its chunk but at the end, so that the two stay in step.
    auto fill = [](os::InputFile& file, std::string& chunk) -> Result<size_t> {
      size_t got = 0;
      while (got < chunk.size()) {
        // A read of 600 KiB is followed by one for the other 424 KiB of the chunk.
        Result<size_t> n = file.Read(chunk.data() + got, chunk.size() - got);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) break;
        got += *n;
      }
      return got;
    };
    Result<size_t> n = fill(*first, x);
    if (!n) return std::unexpected(n.error());
    Result<size_t> m = fill(*second, y);
    if (!m) return std::unexpected(m.error());
    // The counts can differ if a file changed length after the size check. Only the bytes just
    // read are compared, not the rest of an earlier chunk.
    if (*n != *m || x.compare(0, *n, y, 0, *m) != 0) return false;
    // Both files ended together; two empty files get here on the first round.
    if (*n == 0) return true;
  }
}

Result<> CheckHardLink(const fs::path& source, const fs::path& folder) {
  // Only the folder part of this path is used; the source's name is replaced by the temporary one.
  const fs::path probe = TemporaryBeside(folder / source.filename());
  std::error_code ec;
  fs::create_hard_link(source, probe, ec);
  if (ec == std::errc::cross_device_link) return Fail(CrossDeviceMessage(source, folder));
  if (ec)
    return Fail("link " + os::PathText(source) + " " + os::PathText(probe) + ": " + ec.message());
  // The probe is just a second name for the source, so removing it leaves the picture alone.
  fs::remove(probe, ec);
  return {};
}

}  // namespace velt::exporter
