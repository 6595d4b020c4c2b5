// The operating-system layer: what the standard library cannot do portably.
// One twin per platform (os_posix.cc, os_windows.cc); nothing else in the
// tree may depend on the platform. Every function is thread-safe.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/error.h"

namespace velt::os {

// The running program's own file, as the operating system reports it.
Result<std::filesystem::path> ExecutablePath();

// The number of logical processors this process may run on (its affinity
// mask, not the machine's count); at least 1.
int ProcessorCount();

// The platform's file name of the ONNX Runtime shared library:
// "onnxruntime.dll" (Windows) or "libonnxruntime.so" (Linux).
std::string_view RuntimeLibraryName();

// The path separator of the platform, as text ("/" or "\\").
char Separator();

// Whether a file name (one path component, UTF-8) is longer than the file
// systems of this platform hold: more than 255 bytes on POSIX, more than
// 255 UTF-16 units on Windows.
bool NameTooLong(std::string_view name);

// A path as UTF-8 text, for messages and tables.
std::string PathText(const std::filesystem::path& p);

// A path from UTF-8 text. On Windows the text becomes UTF-16; bytes that
// are not UTF-8 become U+FFFD there.
std::filesystem::path PathFromText(std::string_view text);

// The length of the root at the start of a path text: the part that
// lexical cleaning keeps as it is and that ".." never climbs out of. POSIX:
// 1 for "/...", else 0. Windows: "C:\", the drive-relative "C:", "\",
// "\\server\share\" or "\\?\C:\" (either separator counts).
size_t PathRootLength(std::string_view path);

// The type of the entry at path without following a link there, for walks
// that must never enter a link: std::filesystem::symlink_status's type on
// POSIX. On Windows, where the standard library sees through links, every
// reparse point (symbolic link, junction, mount point) reads as
// file_type::symlink, other folders as directory and the rest as regular.
// When the entry cannot be queried, ec holds the reason.
std::filesystem::file_type EntryType(const std::filesystem::path& path, std::error_code& ec);

// The absolute path of an existing file or folder with every link on the
// way resolved, in the spelling the file system keeps (on Windows also
// junctions and mount points, and the letter case of each name), so that two
// paths to one place resolve alike. Fails with "resolve PATH: reason" when
// path leads to nothing.
Result<std::filesystem::path> ResolvePath(const std::filesystem::path& path);

// The program's arguments after its name, as UTF-8. On Windows they come
// from the UTF-16 command line, since argv there holds them in the ANSI
// code page, which cannot spell every file name; elsewhere they are argv.
std::vector<std::string> Arguments(int argc, char** argv);

// While it lives, the standard output and error streams take UTF-8 text
// byte for byte: on Windows the console shows UTF-8 and "\n" goes out
// without "\r" (the console's code page is restored at the end); elsewhere
// nothing changes. main holds one for the whole run.
class Console {
 public:
  Console();
  // NOLINTNEXTLINE(performance-trivially-destructible): the Windows twin restores the code page
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

 private:
  unsigned old_code_page_ = 0;  // Windows only
};

// Interrupts: SIGINT, SIGTERM and SIGHUP on POSIX; Ctrl-C, Ctrl-Break and
// closing the console window on Windows. From InstallInterruptHandler on,
// the first interrupt only marks the process as interrupted, so that a run
// can stop early and keep what it has done; a second one, or any after
// SealInterrupts, ends the process at once: on POSIX through that signal
// (its default action restored and the signal raised again), on Windows
// with the exit code InterruptedExitStatus(). An interrupt that the process
// ignored when it started (nohup, a background job, a Windows process
// group started without Ctrl-C) stays ignored. Closing the Windows console
// leaves the process the few seconds that the system grants before it ends
// it. Before the call, interrupts have their usual effect. Call it once,
// from the main task.
void InstallInterruptHandler();

// Whether an interrupt has marked the process.
bool Interrupted();

// Ends the time in which an interrupt only marks the process and returns
// Interrupted(), which no later interrupt changes.
bool SealInterrupts();

// The exit status of a process that stopped early after an interrupt: 130
// on POSIX (128 + SIGINT, what a shell reports for a program that Ctrl-C
// ended), STATUS_CONTROL_C_EXIT (0xC000013A) on Windows, the code that the
// console gives a program that Ctrl-C ended.
int InterruptedExitStatus();

// A dynamic library, closed when the owner goes.
class Library {
 public:
  Library() = default;
  Library(Library&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Library& operator=(Library&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library() { Close(); }

  // Opens the library at path (a bare name goes through the loader's own
  // search). The error is the loader's message.
  static Result<Library> Open(const std::string& path);
  // The address of an exported function; the error is the loader's message.
  Result<void*> Find(const char* name) const;
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
};

// The operating system's message for the calling thread's last error.
std::string LastErrorText();

// How CreateFile makes its file.
struct CreateOptions {
  bool exclusive = false;  // fail when the file exists already; else an existing one is truncated
  int mode = 0644;         // the permission bits of a new file (before the process's umask)
};

// An open file, closed when the owner goes.
class File {
 public:
  File() = default;
  File(File&& other) noexcept
      : handle_(std::exchange(other.handle_, -1)), name_(std::move(other.name_)) {}
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Writes every byte or fails with "write PATH: reason".
  Result<> Write(std::string_view bytes);
  // Flushes the file's data to stable storage.
  Result<> Sync();
  // Closes the file; the error of closing is returned.
  Result<> Close();

 private:
  friend Result<File> CreateFile(const std::filesystem::path&, const CreateOptions&);
  intptr_t handle_ = -1;
  std::string name_;
};

// Creates path for writing, as options say.
Result<File> CreateFile(const std::filesystem::path& path, const CreateOptions& options);

// Reads a whole regular file of at most max_bytes bytes. Anything else is
// refused before a byte is read, and without waiting: a FIFO, a device or a
// folder (also through a link), or a file larger than max_bytes. Errors
// read "open PATH: reason" or "read PATH: reason"; the reason for a folder
// is the system's "Is a directory", for other kinds "not a regular file",
// for a large file "N bytes, more than the limit of M".
Result<std::string> ReadFile(const std::filesystem::path& path, uint64_t max_bytes);

// Renames from to to, replacing an existing file at to, as one step.
Result<> ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Flushes a folder's entries to stable storage, so that a rename in it
// survives a power cut. Does nothing where the platform has no such call.
Result<> SyncFolder(const std::filesystem::path& folder);

// Sets a file's permission bits (POSIX mode bits; Windows keeps only the
// read-only flag). On a file system that keeps no permission bits (FAT and
// exFAT: the change is refused as not implemented or not supported, or as
// not permitted although this process owns the file or is root) the file
// keeps the bits the file system shows, and that is no error.
Result<> SetMode(const std::filesystem::path& path, int mode);

// Whether the stream goes to a terminal (on Windows: a console).
bool IsTerminal(std::FILE* stream);

// A regular file's bytes and permission bits (POSIX mode bits; on Windows
// 0444 for a read-only file, else 0644).
struct RegularFile {
  std::string bytes;
  int mode = 0;
};

// ReadFile, with the file's permission bits, and without following a link
// at the end of path: such a link fails to open (POSIX: O_NOFOLLOW, "Too
// many levels of symbolic links"; Windows: the reparse point itself is
// opened and refused as "not a regular file").
Result<RegularFile> ReadRegularFile(const std::filesystem::path& path, uint64_t max_bytes);

// A regular file open for reading, closed when the owner goes: for files
// too large to read whole (video clips), read a chunk at a time.
class InputFile {
 public:
  InputFile() = default;
  InputFile(InputFile&& other) noexcept
      : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)),
        size_(other.size_), mode_(other.mode_) {}
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Opens the file at path as ReadFile (follow_links) or ReadRegularFile
  // (not) do, with their errors: anything but a regular file is refused
  // before a byte is read and without waiting ("read PATH: not a regular
  // file"; a folder "read PATH: Is a directory"); "open PATH: reason".
  static Result<InputFile> Open(const std::filesystem::path& path, bool follow_links);
  // Reads up to size bytes into buf: how many it read, 0 at the end.
  // Error: "read PATH: reason".
  Result<size_t> Read(char* buf, size_t size);
  // The file's size and permission bits when it was opened (as RegularFile).
  uint64_t Size() const { return size_; }
  int Mode() const { return mode_; }

 private:
  intptr_t handle_ = -1;
  std::filesystem::path path_;
  uint64_t size_ = 0;
  int mode_ = 0;
};

// Sets the process's environment variable name to value, or removes it
// when value is nullopt. The one function here that is not thread-safe: no
// other task may read the environment meanwhile (tests use it to choose
// the local time zone, with tzset after it).
void SetEnvironment(const std::string& name, const std::optional<std::string>& value);

// The calendar fields of t in the local time zone (localtime_r or its
// platform's twin); all fields zero when the platform cannot convert t.
std::tm LocalTime(std::time_t t);

// The identity of a file or folder: two paths name the same one exactly
// when volume and file agree (device and inode on POSIX; volume serial
// number and file index on Windows). links is its number of hard links.
struct FileId {
  uint64_t volume = 0;
  uint64_t file = 0;
  uint64_t links = 0;
  bool SameAs(const FileId& other) const { return volume == other.volume && file == other.file; }
};

// The identity of the file or folder at path, following every link; fails
// with "identity PATH: reason" when path leads to nothing.
Result<FileId> IdentityOf(const std::filesystem::path& path);

// The machine's physical memory in bytes; 0 when it cannot be read.
uint64_t PhysicalMemory();

// The most threads this process may hope to run at once: on Linux the
// smaller of the system's thread limit (/proc/sys/kernel/threads-max) and
// the user's process limit (RLIMIT_NPROC, when set); on Windows, which has
// no such limit, the address space divided by a thread's reserved stack.
// 0 when unknown.
uint64_t ThreadLimit();

// Renames the file from to to unless something is at to already: true when
// renamed, false when to exists (from then stays as it was). The refusal is
// part of the rename itself where the file system allows (renameat2's
// RENAME_NOREPLACE, a hard link, MoveFileEx without replacing); elsewhere
// (FAT and exFAT on Linux) a check comes first, which only a file made at to
// in between can outrun. Errors read "rename FROM TO: reason".
Result<bool> RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether the standard error stream goes to a terminal (a console window on
// Windows), where a progress line rewritten in place makes sense.
bool StderrIsTerminal();

// Asks the system to forget the cached pages of the file at path, so that
// the next read comes from the storage device. Best effort: does nothing
// where the platform has no such request.
void DropCachedPages(const std::filesystem::path& path);

}  // namespace velt::os
