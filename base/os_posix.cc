// The POSIX twin of the operating-system layer. Built and run on Linux
// only: ExecutablePath reads /proc/self/exe and ProcessorCount asks
// sched_getaffinity, both Linux interfaces.
#include <dlfcn.h>
#include <stdlib.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "base/os.h"
#include "base/os_internal.h"

namespace velt::os {
namespace {

// Carries out the layer's operations with Linux system calls, turning most failures into errors
// that name the operation, the path and the system's reason, while simple queries fall back to
// values such as 0 or 1. Open descriptors belong to objects that close them when they go, so early
// returns release them; a negative handle means there is nothing to close. Interrupts share one
// atomic state: the installed handler marks it, SealInterrupts ends the marking, and Interrupted
// reads it.
std::string ErrnoText(int err) { return std::generic_category().message(err); }

// Takes the error code as a value, so building the strings cannot change what is reported. With
// "open", a.txt and ENOENT the text is "open a.txt: No such file or directory".
std::unexpected<Error> FailErrno(std::string_view op, const std::filesystem::path& path, int err) {
  return Fail(std::string(op) + " " + PathText(path) + ": " + ErrnoText(err));
}

// A file descriptor from open, closed when the owner goes.
class ScopedFd {
 public:
  // Accepts a failed open's -1 as well, so callers may wrap the result first and test get()
  // afterwards.
  explicit ScopedFd(int fd) : fd_(fd) {}
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  ~ScopedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Result<std::filesystem::path> ExecutablePath() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Fail("executable path: " + ec.message());
  return p;
}

int ProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask goes first: a process pinned to 2 of 16 processors gets 2. If the call
  // fails, the count of online processors is used, and 1 if that is unknown too.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

std::string_view RuntimeLibraryName() { return "libonnxruntime.so"; }

char Separator() { return '/'; }

bool NameTooLong(std::string_view name) { return name.size() > 255; }

std::string PathText(const std::filesystem::path& p) { return p.string(); }

std::filesystem::path PathFromText(std::string_view text) { return std::filesystem::path(text); }

size_t PathRootLength(std::string_view path) { return !path.empty() && path[0] == '/' ? 1 : 0; }

std::filesystem::file_type EntryType(const std::filesystem::path& path, std::error_code& ec) {
  return std::filesystem::symlink_status(path, ec).type();
}

Result<std::filesystem::path> ResolvePath(const std::filesystem::path& path) {
  std::error_code ec;
  // canonical needs every component to exist, which is what turns a path to nothing into an error.
  std::filesystem::path resolved = std::filesystem::canonical(path, ec);
  if (ec) return Fail("resolve " + PathText(path) + ": " + ec.message());
  return resolved;
}

std::vector<std::string> Arguments(int argc, char** argv) {
  // With argc 3 the range runs from argv + 1 to argv + 3, two strings. With argc 0 both ends are
  // argv, giving an empty vector.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
}

Console::Console() { (void)old_code_page_; }

Console::~Console() = default;

namespace {

// Where the process stands with interrupts. Only the signal handler moves
// it out of kOpen towards kInterrupted, and only SealInterrupts towards
// kSealed; each move happens at most once, so the first one wins.
enum InterruptState : int { kOpen, kInterrupted, kSealed };
std::atomic<int> interrupt_state{kOpen};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnInterruptSignal(int signal_number) {
  int open = kOpen;
  // Test and mark are one step that succeeds only from kOpen, so of two interrupts arriving
  // together one marks and the other goes on to end the process.
  if (interrupt_state.compare_exchange_strong(open, kInterrupted)) return;
  // A second interrupt, or one after the seal: the signal's own effect, at
  // once. It is blocked while its handler runs, so it lands on return.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterruptSignal;
  // No other signal is blocked meanwhile, so a SIGTERM can break into the handler of a SIGINT; the
  // atomic exchange still lets only one of them mark.
  sigemptyset(&action.sa_mask);
  // Restarting keeps an interrupt from failing a read or write elsewhere.
  action.sa_flags = SA_RESTART;
  for (int signal_number : kInterruptSignals) {
    struct sigaction old {};
    // The old action is read without setting a new one, so an ignored signal is never caught, not
    // even for a moment.
    if (::sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(signal_number, &action, nullptr);
  }
}

bool Interrupted() { return interrupt_state.load() == kInterrupted; }

bool SealInterrupts() {
  int open = kOpen;
  // If the handler came first, this exchange fails, the state stays kInterrupted and the result is
  // true. Otherwise the state becomes kSealed, the result is false, and the handler's exchange can
  // no longer succeed. Calling again gives the same answer.
  interrupt_state.compare_exchange_strong(open, kSealed);
  return Interrupted();
}

int InterruptedExitStatus() { return 128 + SIGINT; }

namespace internal {

namespace {

int SignalOf(InterruptKind kind) {
  switch (kind) {
    case InterruptKind::kInterrupt:
      return SIGINT;
    case InterruptKind::kTerminate:
      return SIGTERM;
    case InterruptKind::kHangUp:
      break;
  }
  return SIGHUP;
}

}  // namespace

// In a direct call the system has not blocked the signal, so a repeated interrupt normally ends
// the process inside raise, before the handler returns.
void DeliverInterrupt(InterruptKind kind) { OnInterruptSignal(SignalOf(kind)); }

bool EndedByRepeatedInterrupt(int status, InterruptKind kind) {
  // WTERMSIG has a meaning only when WIFSIGNALED holds, hence the order. A normal exit with status
  // 130 does not count.
  return WIFSIGNALED(status) && WTERMSIG(status) == SignalOf(kind);
}

}  // namespace internal

Result<Library> Library::Open(const std::string& path) {
  dlerror();
  // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the opening
  // and not a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    const char* msg = dlerror();
    return Fail(msg != nullptr ? msg : "unknown dynamic loader error");
  }
  Library lib;
  lib.handle_ = h;
  return lib;
}

Result<void*> Library::Find(const char* name) const {
  // Clears any older message: dlsym can return null without an error, for a symbol whose value is
  // null, and the fallback text below must then be used. Null counts as a failure either way.
  dlerror();
  void* sym = dlsym(handle_, name);
  if (sym == nullptr) {
    const char* msg = dlerror();
    return Fail(msg != nullptr ? msg : std::string("undefined symbol: ") + name);
  }
  return sym;
}

// Clearing handle_ lets the destructor run after an explicit Close without closing twice.
// Addresses obtained from Find must not be used afterwards, since the code may be unmapped.
void Library::Close() {
  if (handle_ != nullptr) {
    dlclose(handle_);
    handle_ = nullptr;
  }
}

// Must follow the failed call directly, because later calls may overwrite errno.
std::string LastErrorText() { return ErrnoText(errno); }

void SetEnvironment(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

std::tm LocalTime(std::time_t t) {
  std::tm fields{};
  if (localtime_r(&t, &fields) == nullptr) fields = std::tm{};
  return fields;
}

File& File::operator=(File&& other) noexcept {
  // Without this test, assigning a file to itself would close its descriptor and lose it. An error
  // from closing the old file is dropped here; call Close first to see it.
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = other.handle_;
    name_ = std::move(other.name_);
    other.handle_ = -1;
  }
  return *this;
}

File::~File() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

Result<> File::Write(std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  // write may take less than offered: if it takes 4 of 10 bytes, p moves by 4 and 6 are left.
  // EINTR means that nothing was taken, so the same range is tried again. After a failure, earlier
  // bytes may already be in the file.
  while (left > 0) {
    ssize_t n = ::write(static_cast<int>(handle_), p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FailErrno("write", name_, errno);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return {};
}

Result<> File::Sync() {
  if (::fsync(static_cast<int>(handle_)) != 0) return FailErrno("sync", name_, errno);
  return {};
}

Result<> File::Close() {
  int fd = static_cast<int>(handle_);
  // Given up before close and even if close fails: Linux releases the number anyway, and another
  // thread may already have it, so it must not be closed again.
  handle_ = -1;
  if (fd >= 0 && ::close(fd) != 0) return FailErrno("close", name_, errno);
  return {};
}

Result<File> CreateFile(const std::filesystem::path& path, const CreateOptions& options) {
  // O_EXCL also refuses a link at path, even a dangling one. O_CLOEXEC keeps the descriptor out of
  // programs started with exec.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (options.exclusive ? O_EXCL : O_TRUNC);
  int fd;
  do {
    fd = ::open(path.c_str(), flags, static_cast<mode_t>(options.mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return FailErrno("open", path, errno);
  File f;
  f.handle_ = fd;
  f.name_ = PathText(path);
  return f;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
    size_ = other.size_;
    mode_ = other.mode_;
  }
  return *this;
}

InputFile::~InputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

Result<InputFile> InputFile::Open(const std::filesystem::path& path, bool follow_links) {
  const int flags = follow_links ? 0 : O_NOFOLLOW;
  int opened;
  do {
    // Without blocking: opening a FIFO would otherwise wait for a writer.
    opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | flags);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) return FailErrno("open", path, errno);
  InputFile file;
  // Owned from here on, so each failing return below closes the descriptor.
  file.handle_ = opened;
  file.path_ = path;
  struct stat st;
  // Asks the descriptor, not the path, so kind, size and mode belong to the very file that Read
  // will use, even if path is replaced meanwhile.
  if (::fstat(opened, &st) != 0) return FailErrno("read", path, errno);
  if (S_ISDIR(st.st_mode)) return FailErrno("read", path, EISDIR);
  if (!S_ISREG(st.st_mode)) return Fail("read " + PathText(path) + ": not a regular file");
  file.size_ = static_cast<uint64_t>(st.st_size);
  // Keeps the nine permission bits: 0100644 becomes 0644.
  file.mode_ = static_cast<int>(st.st_mode & 0777);
  return file;
}

Result<size_t> InputFile::Read(char* buf, size_t size) {
  for (;;) {
    ssize_t n = ::read(static_cast<int>(handle_), buf, size);
    // A short read is returned as it is, so callers must go on until they get 0.
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return FailErrno("read", path_, errno);
  }
}

Result<> ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Both paths must lie on one file system; otherwise rename fails with EXDEV and nothing is
  // copied.
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return Fail("rename " + PathText(from) + " " + PathText(to) + ": " + ErrnoText(errno));
  }
  return {};
}

Result<> SyncFolder(const std::filesystem::path& folder) {
  // The parent of a bare file name is an empty path, which open would refuse, so it stands for the
  // current folder.
  std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : folder;
  ScopedFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return FailErrno("open", dir, errno);
  // Some file systems refuse fsync on a folder; the rename itself stands.
  if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != ENOTSUP) {
    return FailErrno("sync", dir, errno);
  }
  return {};
}

Result<> SetMode(const std::filesystem::path& path, int mode) {
  if (::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0) return {};
  // Saved because stat below may overwrite errno, while the report must give chmod's reason.
  const int err = errno;
  // File systems without permission bits (FAT and exFAT, the usual memory
  // cards) refuse every change: FUSE's fusefat has no chmod at all, the
  // kernel's vfat answers "not permitted" even to the owner and to root.
  if (err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP) return {};
  struct stat st;
  // EPERM is forgiven only for a caller who could normally change the bits; on another user's file
  // it is reported.
  if (err == EPERM && ::stat(path.c_str(), &st) == 0 &&
      (geteuid() == 0 || st.st_uid == geteuid())) {
    return {};
  }
  return FailErrno("chmod", path, err);
}

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

Result<FileId> IdentityOf(const std::filesystem::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return FailErrno("identity", path, errno);
  FileId id;
  id.volume = static_cast<uint64_t>(st.st_dev);
  id.file = static_cast<uint64_t>(st.st_ino);
  id.links = static_cast<uint64_t>(st.st_nlink);
  return id;
}

uint64_t PhysicalMemory() {
  long pages = ::sysconf(_SC_PHYS_PAGES);
  long page = ::sysconf(_SC_PAGESIZE);
  // sysconf returns -1 for an unknown value, so both are tested before the unsigned casts. 1000000
  // pages of 4096 bytes give 4096000000.
  if (pages <= 0 || page <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page);
}

uint64_t ThreadLimit() {
  uint64_t limit = 0;
  std::ifstream in("/proc/sys/kernel/threads-max");
  if (uint64_t n = 0; in >> n) limit = n;
  struct rlimit rl;
  if (::getrlimit(RLIMIT_NPROC, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
    uint64_t n = static_cast<uint64_t>(rl.rlim_cur);
    // A limit of 0 means that threads-max could not be read, and the user's limit then stands
    // alone. With 126000 and 63000 the result is 63000.
    if (limit == 0 || n < limit) limit = n;
  }
  return limit;
}

Result<bool> RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto failed = [&](int err) {
    return Fail("rename " + PathText(from) + " " + PathText(to) + ": " + ErrnoText(err));
  };
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  // Only file systems without the flag (or kernels without the call) fall through.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return failed(errno);
#endif
  // link refuses an existing target by itself, so the check and the new name are one step. Until
  // the unlink, the file has both names.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  // These codes mean that a hard link cannot be made here, not that a rename would fail; other
  // codes are final.
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK) {
    return failed(errno);
  }
  // No hard links here either: check, then rename.
  struct stat st;
  // lstat makes a dangling link at to count as taken; stat would report ENOENT and the rename
  // would replace the link.
  if (::lstat(to.c_str(), &st) == 0) return false;
  if (errno != ENOENT) return failed(errno);
  if (::rename(from.c_str(), to.c_str()) != 0) return failed(errno);
  return true;
}

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void DropCachedPages(const std::filesystem::path& path) {
  ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // Offset 0 with length 0 covers the file to its end.
  if (fd.get() >= 0) (void)::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED);
}

}  // namespace velt::os
