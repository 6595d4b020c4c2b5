// The one way a program here replaces a file on disk so that a reader, a
// crash or a power cut sees the old content or the new one whole. No shared
// state: concurrent writers of one path each use their own temporary file
// and the later rename wins.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velt::base {

// Replaces the file at path with contents as one step: the bytes go to a
// new hidden file ".NAME.tmpN" (N a random number) in the same folder,
// created exclusively with mode 0600 (a link already under that name is
// never followed), which is flushed to stable storage, closed, set to mode
// (POSIX permission bits, not masked by the umask; Windows keeps only the
// read-only flag) and renamed over path; then the folder itself is flushed.
// The file at path keeps its previous content (or stays absent) unless the
// rename succeeds, and the temporary file is removed on every failure.
// Errors are the platform layer's, unchanged. When only the final folder
// flush fails, path already holds the new bytes but may not survive a power
// cut.
Result<> ReplaceFileDurably(const std::filesystem::path& path, std::string_view contents,
                            int mode = 0644);

// ReplaceFileDurably for a file whose owner may have set its permissions:
// the new file gets the permission bits of the regular file at path when
// there is one (on Windows its read-only flag), and otherwise new_mode less
// the process's umask, as a file that open() creates. An entry at path that
// is not a regular file (a link among them) lends no bits; a link is
// replaced, never followed. Errors are those of ReplaceFileDurably, except
// that a temporary file that cannot be created (for another reason than
// every name tried being taken) fails as the creation of path itself would:
// "open PATH: reason" (no such folder, no permission).
Result<> ReplaceFileKeepingMode(const std::filesystem::path& path, std::string_view contents,
                                int new_mode = 0666);

// The longest file name, in bytes of UTF-8, that ReplaceFileDurably can put
// on a file system whose names hold at most 255 bytes (or, on Windows, 255
// UTF-16 units, never more than the bytes): its temporary name
// ".NAME.tmpN" is at most 15 bytes longer.
inline constexpr size_t kMaxDurableNameBytes = 240;

// How a temporary file beside its target is named.
enum class TemporaryNaming {
  // ".NAME.tmpN": tells whose it is (TemporaryFileTarget), and is 15 bytes
  // longer than the target's name NAME.
  kAfterTarget,
  // ShortTemporaryName(N): as long for every target, so a target whose name
  // the file system holds always gets one; a creation failure names the
  // target, "open PATH: reason", since the temporary name tells nothing.
  kShort,
};

// ".velt-XXXXXXXX.tmp", X the 8 lowercase hexadecimal digits of number's
// low 32 bits: 18 bytes whatever the target.
std::string ShortTemporaryName(uint64_t number);

// Whether name is one that ShortTemporaryName gives.
bool IsShortTemporaryName(std::string_view name);

// The same replacement in two halves, for many files of one folder at a
// time: each file is staged (written to its temporary file and flushed),
// then committed (renamed over its path), and the folder is flushed once
// after all the renames (os::SyncFolder). Each file is whole under its name,
// old or new, at every moment, as with ReplaceFileDurably; only after the
// folder's flush do the new names survive a power cut. Movable, not
// copyable; a StagedFile that goes without a successful Commit removes its
// temporary file. Each object belongs to one thread at a time.
class StagedFile {
 public:
  // The first steps of ReplaceFileDurably: the temporary file beside path
  // is created, written, flushed to stable storage, closed and set to mode.
  // Nothing else changes on disk; on failure nothing is left behind.
  static Result<StagedFile> Stage(const std::filesystem::path& path, std::string_view contents,
                                  int mode = 0644);
  // Stage with the numbers of the temporary names drawn from next_number.
  static Result<StagedFile> Stage(const std::filesystem::path& path, std::string_view contents,
                                  int mode, const std::function<uint64_t()>& next_number);
  // Stage with every choice spelled out: the temporary file is created with
  // create_mode (before the umask) and set to final_mode when there is one;
  // with creation_names_target, a temporary file that cannot be created (for
  // another reason than every name tried being taken) fails as the creation
  // of path itself would, "open PATH: reason"; the temporary file is named
  // as naming says.
  static Result<StagedFile> StageWith(const std::filesystem::path& path, std::string_view contents,
                                      int create_mode, std::optional<int> final_mode,
                                      bool creation_names_target,
                                      const std::function<uint64_t()>& next_number,
                                      TemporaryNaming naming = TemporaryNaming::kAfterTarget);

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile();

  // Renames the temporary file over the path it was staged for, as one
  // step; the folder is not flushed. On failure the temporary file stays
  // until the object goes. REQUIRES: not committed yet.
  Result<> Commit();

  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& temporary() const { return temporary_; }

 private:
  StagedFile(std::filesystem::path target, std::filesystem::path temporary)
      : target_(std::move(target)), temporary_(std::move(temporary)) {}
  void RemoveTemporary();

  std::filesystem::path target_;
  std::filesystem::path temporary_;  // empty once committed or moved from
};

// What StageFiles stages for one file.
struct FileToStage {
  std::filesystem::path path;
  std::string contents;
  int mode = 0644;
  TemporaryNaming naming = TemporaryNaming::kAfterTarget;
};

// Stages every file (StagedFile::Stage, its temporary file named as the
// file's naming says) on up to tasks threads at once and
// returns the results in the order of files. done, when given, is called
// once after each file is staged or has failed, from the thread that
// staged it, one call at a time.
std::vector<Result<StagedFile>> StageFiles(std::span<const FileToStage> files, int tasks,
                                           const std::function<void()>& done = {});

// The name of the file that a temporary file named name was made for: NAME
// when name is ".NAME.tmpN" as ReplaceFileDurably names its temporary files
// (N one to 20 decimal digits, NAME not empty), nullopt for every other name.
std::optional<std::string> TemporaryFileTarget(std::string_view name);

}  // namespace velt::base
