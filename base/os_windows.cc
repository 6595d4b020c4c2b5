// The Windows twin of the operating-system layer. Text inside velt is UTF-8;
// it becomes UTF-16 only here, at the calls into the system, and system
// texts come back as UTF-8. Every function is thread-safe.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <stdlib.h>

// <windows.h> names its functions through macros; the layer's own
// CreateFile and ReplaceFile must keep their names.
#undef CreateFile
#undef ReplaceFile

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "base/os.h"
#include "base/os_internal.h"

namespace velt::os {
namespace {

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  // Without MB_ERR_INVALID_CHARS, bytes that are not UTF-8 become U+FFFD.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  // Unpaired surrogates become U+FFFD, so the result is always UTF-8.
  int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

// The system's own text for an error code, trimmed of the line break that
// FormatMessage ends it with.
std::string SystemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n > 0 && buffer != nullptr) text = Narrow(std::wstring_view(buffer, n));
  if (buffer != nullptr) LocalFree(buffer);
  constexpr std::string_view kSpace = " \t\r\n";
  size_t first = text.find_first_not_of(kSpace);
  if (first == std::string::npos) return "Windows error " + std::to_string(code);
  size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

// The C library's error number for the common codes of file operations; 0
// for the others.
int ErrnoFor(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    default:
      return 0;
  }
}

// The text of a file operation's error. The common codes read as the C
// library's texts, the same words that std::filesystem uses for its errors
// elsewhere in velt's messages; the others take the system's own text.
std::string FileErrorText(DWORD code) {
  int err = ErrnoFor(code);
  return err != 0 ? std::generic_category().message(err) : SystemMessage(code);
}

// The same error as an error code: the common codes in the generic
// category, so that its message reads as FileErrorText's.
std::error_code FileErrorCode(DWORD code) {
  int err = ErrnoFor(code);
  if (err != 0) return std::error_code(err, std::generic_category());
  return std::error_code(static_cast<int>(code), std::system_category());
}

std::unexpected<Error> FailFile(std::string_view op, const std::filesystem::path& path,
                                DWORD code) {
  return Fail(std::string(op) + " " + PathText(path) + ": " + FileErrorText(code));
}

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// A handle from CreateFileW, closed when the owner goes.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE h) : h_(h) {}
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// Whether the path names a folder (for the POSIX-like texts of reading one).
bool IsFolder(const std::wstring& path) {
  DWORD attrs = GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

Result<std::filesystem::path> ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return Fail("executable path: " + SystemMessage(GetLastError()));
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer);
    }
    // The name was cut to the buffer's size: try again with a larger one.
    buffer.resize(buffer.size() * 2);
  }
}

int ProcessorCount() {
  // A process sits in one processor group unless the system spreads it over
  // several (machines with more than 64 logical processors); then every
  // processor of its groups counts.
  USHORT groups[64];
  USHORT group_count = 64;
  if (GetProcessGroupAffinity(GetCurrentProcess(), &group_count, groups) && group_count > 1) {
    int n = 0;
    for (USHORT i = 0; i < group_count; ++i)
      n += static_cast<int>(GetActiveProcessorCount(groups[i]));
    if (n > 0) return n;
  }
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return std::popcount(static_cast<unsigned long long>(process));
  }
  DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return n > 0 ? static_cast<int>(n) : 1;
}

std::string_view RuntimeLibraryName() { return "onnxruntime.dll"; }

char Separator() { return '\\'; }

bool NameTooLong(std::string_view name) { return name.size() > 255 && Wide(name).size() > 255; }

std::string PathText(const std::filesystem::path& p) { return Narrow(p.native()); }

std::filesystem::path PathFromText(std::string_view text) {
  return std::filesystem::path(Wide(text));
}

size_t PathRootLength(std::string_view path) {
  auto sep = [&](size_t i) { return i < path.size() && (path[i] == '\\' || path[i] == '/'); };
  // The end of the element that starts at i.
  auto element = [&](size_t i) {
    while (i < path.size() && !sep(i)) ++i;
    return i;
  };
  if (sep(0) && sep(1)) {
    // "\\?\..." and "\\.\..." name the device namespace; "\\server\share" a
    // network share. Either way two elements after the leading pair belong
    // to the root ("\\?\C:\", "\\server\share\").
    size_t end = element(2);
    if (end < path.size()) end = element(end + 1);
    return sep(end) ? end + 1 : end;
  }
  bool drive = path.size() >= 2 && path[1] == ':' &&
               ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (drive) return sep(2) ? 3 : 2;  // "C:\" or the drive-relative "C:"
  return sep(0) ? 1 : 0;             // "\" is the root of the working folder's drive
}

std::filesystem::file_type EntryType(const std::filesystem::path& path, std::error_code& ec) {
  // GetFileAttributesW describes a link itself, not what it leads to.
  DWORD attrs = GetFileAttributesW(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    ec = FileErrorCode(GetLastError());
    return std::filesystem::file_type::none;
  }
  ec.clear();
  if ((attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // Links and junctions name another place ("name surrogates"): never
    // entered. Other reparse points, such as a synced cloud folder's, are
    // the folder or file itself. Wine reports its links with tag 0.
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(path.c_str(), &data);
    const DWORD tag = find == INVALID_HANDLE_VALUE ? 0 : data.dwReserved0;
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
    if (tag == 0 || IsReparseTagNameSurrogate(tag)) return std::filesystem::file_type::symlink;
  }
  if ((attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::filesystem::file_type::directory;
  return std::filesystem::file_type::regular;
}

Result<std::filesystem::path> ResolvePath(const std::filesystem::path& path) {
  // Opening the entry follows every link on the way and at its end, and the
  // handle then knows where it arrived. No access right is asked for;
  // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened too.
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  ScopedHandle h(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (h.get() == INVALID_HANDLE_VALUE) return FailFile("resolve", path, GetLastError());
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetFinalPathNameByHandleW(h.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return FailFile("resolve", path, GetLastError());
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    // Too small: n is the size needed, with the terminating null.
    buffer.resize(n);
  }
  // The answer comes as "\\?\C:\..." or "\\?\UNC\server\share\...";
  // without that prefix it reads as the user's own paths do.
  constexpr std::wstring_view kUnc = L"\\\\?\\UNC\\";
  constexpr std::wstring_view kLong = L"\\\\?\\";
  std::wstring_view text = buffer;
  if (text.starts_with(kUnc)) {
    return std::filesystem::path(L"\\\\" + std::wstring(text.substr(kUnc.size())));
  }
  std::wstring_view local = text.substr(std::min(text.size(), kLong.size()));
  if (text.starts_with(kLong) && local.size() >= 2 && local[1] == L':') {
    return std::filesystem::path(local);  // a drive: "C:\..."
  }
  return std::filesystem::path(text);
}

Result<Library> Library::Open(const std::string& path) {
  std::wstring name = Wide(path);
  // With a full path, the libraries that this one needs are looked for in
  // its own folder first, so a runtime may bring its companions beside it.
  // A bare name goes through the loader's usual search.
  DWORD flags = std::filesystem::path(name).is_absolute() ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
  // No dialog box for a library that is broken or needs a missing one: the
  // error comes back as text.
  DWORD old_mode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode);
  HMODULE h = LoadLibraryExW(name.c_str(), nullptr, flags);
  DWORD err = GetLastError();
  SetThreadErrorMode(old_mode, nullptr);
  if (h == nullptr) return Fail(SystemMessage(err));
  Library lib;
  lib.handle_ = reinterpret_cast<void*>(h);
  return lib;
}

Result<void*> Library::Find(const char* name) const {
  FARPROC sym = GetProcAddress(static_cast<HMODULE>(handle_), name);
  if (sym == nullptr) return Fail(SystemMessage(GetLastError()));
  return reinterpret_cast<void*>(sym);
}

void Library::Close() {
  if (handle_ != nullptr) {
    FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
  }
}

std::string LastErrorText() { return SystemMessage(GetLastError()); }

void SetEnvironment(const std::string& name, const std::optional<std::string>& value) {
  // An empty value removes the variable.
  _wputenv_s(Wide(name).c_str(), value ? Wide(*value).c_str() : L"");
}

std::tm LocalTime(std::time_t t) {
  std::tm fields{};
  if (localtime_s(&fields, &t) != 0) fields = std::tm{};
  return fields;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (handle_ != -1) CloseHandle(AsHandle(handle_));
    handle_ = other.handle_;
    name_ = std::move(other.name_);
    other.handle_ = -1;
  }
  return *this;
}

File::~File() {
  if (handle_ != -1) CloseHandle(AsHandle(handle_));
}

Result<> File::Write(std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    DWORD chunk = static_cast<DWORD>(left < (1u << 30) ? left : (1u << 30));
    DWORD written = 0;
    if (!WriteFile(AsHandle(handle_), p, chunk, &written, nullptr)) {
      return Fail("write " + name_ + ": " + FileErrorText(GetLastError()));
    }
    p += written;
    left -= written;
  }
  return {};
}

Result<> File::Sync() {
  if (!FlushFileBuffers(AsHandle(handle_))) {
    return Fail("sync " + name_ + ": " + FileErrorText(GetLastError()));
  }
  return {};
}

Result<> File::Close() {
  HANDLE h = AsHandle(handle_);
  handle_ = -1;
  if (h != INVALID_HANDLE_VALUE && !CloseHandle(h)) {
    return Fail("close " + name_ + ": " + FileErrorText(GetLastError()));
  }
  return {};
}

Result<File> CreateFile(const std::filesystem::path& path, const CreateOptions& options) {
  // Windows keeps one permission bit: a file without the owner's write bit
  // becomes read-only.
  DWORD attrs = (options.mode & 0200) != 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  // An existing file is opened and cut to nothing rather than created anew
  // (CREATE_ALWAYS), which would refuse hidden and system files.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         options.exclusive ? CREATE_NEW : OPEN_ALWAYS, attrs, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FailFile("open", path, GetLastError());
  File f;
  f.handle_ = reinterpret_cast<intptr_t>(h);
  f.name_ = PathText(path);
  if (!options.exclusive && !SetEndOfFile(h)) return FailFile("open", path, GetLastError());
  return f;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (handle_ != -1) CloseHandle(AsHandle(handle_));
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
    size_ = other.size_;
    mode_ = other.mode_;
  }
  return *this;
}

InputFile::~InputFile() {
  if (handle_ != -1) CloseHandle(AsHandle(handle_));
}

Result<InputFile> InputFile::Open(const std::filesystem::path& path, bool follow_links) {
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link or junction itself, which is
  // then refused below, instead of what it leads to.
  const DWORD flags = follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    // A folder cannot be opened as a file here; POSIX opens it and fails to
    // read it, and the message says so in both places.
    if (err == ERROR_ACCESS_DENIED && IsFolder(path.native())) {
      return Fail("read " + PathText(path) + ": " + std::generic_category().message(EISDIR));
    }
    return FailFile("open", path, err);
  }
  InputFile file;
  file.handle_ = reinterpret_cast<intptr_t>(h);
  file.path_ = path;
  // Pipes and devices (a console, NUL, COM1) are no pictures and may never end.
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return Fail("read " + PathText(path) + ": not a regular file");
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h, &size)) return FailFile("read", path, GetLastError());
  file.size_ = static_cast<uint64_t>(size.QuadPart);
  file.mode_ = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0644;
  return file;
}

Result<size_t> InputFile::Read(char* buf, size_t size) {
  DWORD n = 0;
  const DWORD chunk = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
  if (!::ReadFile(AsHandle(handle_), buf, chunk, &n, nullptr)) {
    return FailFile("read", path_, GetLastError());
  }
  return size_t{n};
}

Result<> ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Write-through: the call returns once the rename is on the disk, which
  // is what SyncFolder does on POSIX.
  constexpr DWORD kFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  DWORD err = ERROR_SUCCESS;
  // While another rename replaces the same target, or a reader holds it
  // open without sharing its deletion, Windows refuses with access denied
  // or a sharing violation for a moment. POSIX lets the later rename win;
  // here it waits for its turn, briefly.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), kFlags)) return {};
    err = GetLastError();
    if (err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION) break;
    if (IsFolder(to.native())) {
      // Windows refuses to replace a folder with access denied; the
      // message names the cause as POSIX does.
      return Fail("rename " + PathText(from) + " " + PathText(to) + ": " +
                  std::generic_category().message(EISDIR));
    }
    Sleep(attempt < 10 ? 1 : 10);
  }
  return Fail("rename " + PathText(from) + " " + PathText(to) + ": " + FileErrorText(err));
}

Result<> SyncFolder(const std::filesystem::path&) {
  // Folders cannot be flushed on Windows; ReplaceFile writes through.
  return {};
}

Result<> SetMode(const std::filesystem::path& path, int mode) {
  DWORD attrs = GetFileAttributesW(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return FailFile("chmod", path, GetLastError());
  DWORD want = (mode & 0200) != 0 ? (attrs & ~DWORD{FILE_ATTRIBUTE_READONLY})
                                  : (attrs | FILE_ATTRIBUTE_READONLY);
  if (want != attrs && !SetFileAttributesW(path.c_str(), want)) {
    return FailFile("chmod", path, GetLastError());
  }
  return {};
}

std::vector<std::string> Arguments(int argc, char** argv) {
  // argv holds the arguments in the ANSI code page, which cannot hold every
  // file name; the UTF-16 command line can.
  int n = 0;
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &n);
  std::vector<std::string> args;
  if (wargv == nullptr) {
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
  }
  for (int i = 1; i < n; ++i) args.push_back(Narrow(wargv[i]));
  LocalFree(wargv);
  return args;
}

Console::Console() {
  // UTF-8 bytes reach the console as characters, and "\n" stays one byte
  // (text mode would write "\r\n").
  old_code_page_ = GetConsoleOutputCP();
  if (old_code_page_ != 0) SetConsoleOutputCP(CP_UTF8);
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // The C library here buffers the error stream when it goes to a file, so
  // velt's lines would land there after those that the runtime library
  // writes meanwhile; unbuffered, as on POSIX, each line goes out in turn.
  std::setvbuf(stderr, nullptr, _IONBF, 0);
}

Console::~Console() {
  std::fflush(stdout);
  std::fflush(stderr);
  // The code page belongs to the console window, which outlives velt.
  if (old_code_page_ != 0) SetConsoleOutputCP(old_code_page_);
}

Result<FileId> IdentityOf(const std::filesystem::path& path) {
  // As ResolvePath: the open follows every link; no access right needed.
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  ScopedHandle h(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (h.get() == INVALID_HANDLE_VALUE) return FailFile("identity", path, GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h.get(), &info)) {
    return FailFile("identity", path, GetLastError());
  }
  FileId id;
  id.volume = info.dwVolumeSerialNumber;
  id.file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.links = info.nNumberOfLinks;
  return id;
}

uint64_t PhysicalMemory() {
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
}

uint64_t ThreadLimit() {
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  // Each thread reserves the executable's default stack, 2 MiB for MinGW
  // programs, in the process's address space.
  constexpr uint64_t kStackReserve = uint64_t{2} << 20;
  return status.ullTotalVirtual / kStackReserve;
}

Result<bool> RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move itself refuses an existing target.
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  const DWORD err = GetLastError();
  if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) return false;
  return Fail("rename " + PathText(from) + " " + PathText(to) + ": " + FileErrorText(err));
}

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

void DropCachedPages(const std::filesystem::path&) {
  // Windows offers no request to drop one file's cached pages.
}

namespace {

// Where the process stands with interrupts. Only the console handler moves
// it out of kOpen towards kInterrupted, and only SealInterrupts towards
// kSealed; each move happens at most once, so the first one wins.
enum InterruptState : int { kOpen, kInterrupted, kSealed };
std::atomic<int> interrupt_state{kOpen};

// The console calls this on a thread of its own for each event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;  // the next handler's business
  }
  int open = kOpen;
  if (!interrupt_state.compare_exchange_strong(open, kInterrupted)) {
    // A second interrupt, or one after the seal: at once, as the console's
    // own handler would end the process.
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  }
  if (event == CTRL_CLOSE_EVENT) {
    // The system ends the process as soon as this returns, or when its
    // time for closing runs out; until then the run goes on stopping.
    Sleep(INFINITE);
  }
  return TRUE;
}

}  // namespace

void InstallInterruptHandler() {
  // A process group started with Ctrl-C disabled keeps it disabled: the
  // handler then sees only Ctrl-Break and closing.
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool Interrupted() { return interrupt_state.load() == kInterrupted; }

bool SealInterrupts() {
  int open = kOpen;
  interrupt_state.compare_exchange_strong(open, kSealed);
  return Interrupted();
}

int InterruptedExitStatus() { return static_cast<int>(STATUS_CONTROL_C_EXIT); }

namespace internal {

void DeliverInterrupt(InterruptKind kind) {
  switch (kind) {
    case InterruptKind::kInterrupt:
      OnConsoleEvent(CTRL_C_EVENT);
      return;
    case InterruptKind::kTerminate:
      OnConsoleEvent(CTRL_BREAK_EVENT);
      return;
    case InterruptKind::kHangUp:
      OnConsoleEvent(CTRL_CLOSE_EVENT);
      return;
  }
}

bool EndedByRepeatedInterrupt(int status, InterruptKind) {
  return static_cast<DWORD>(status) == STATUS_CONTROL_C_EXIT;
}

}  // namespace internal

bool IsTerminal(std::FILE* stream) {
  // _isatty also says yes for the NUL device; only a console has a mode.
  const intptr_t handle = _get_osfhandle(_fileno(stream));
  DWORD mode = 0;
  return handle != -1 && GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
}

}  // namespace velt::os
