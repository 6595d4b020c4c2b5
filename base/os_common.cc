// The part of the operating-system layer that both platform twins share.
#include "base/os.h"
#include "base/os_internal.h"

namespace velt::os::internal {

// Loads a whole regular file into memory under a size limit, for two entry points that differ only
// in whether a link at the end of the path is followed. ReadWhole opens the file, tests the size
// recorded at opening and then hands a chunk reader to ReadToEnd, which tests the bytes that
// really arrive.
Result<> ReadToEnd(const std::filesystem::path& path, uint64_t max_bytes,
                   const std::function<Result<size_t>(char* buf, size_t size)>& read_chunk,
                   std::string& data) {
  char buf[1 << 16];
  for (;;) {
    Result<size_t> n = read_chunk(buf, sizeof buf);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return {};
    data.append(buf, *n);
    // Tested after the append, so exactly max_bytes passes and one chunk of at most 65536 bytes is
    // held beyond it before the failure.
    if (data.size() > max_bytes) {
      return Fail("read " + PathText(path) + ": " + TooLargeText(data.size(), max_bytes));
    }
  }
}

Result<RegularFile> ReadWhole(const std::filesystem::path& path, bool follow_links,
                              uint64_t max_bytes) {
  Result<InputFile> opened = InputFile::Open(path, follow_links);
  if (!opened) return std::unexpected(opened.error());
  if (opened->Size() > max_bytes) {
    return Fail("read " + PathText(path) + ": " + TooLargeText(opened->Size(), max_bytes));
  }
  RegularFile file;
  file.mode = opened->Mode();
  // Only a reservation: a file that reports 0 bytes but has content is still read to its end.
  file.bytes.reserve(static_cast<size_t>(opened->Size()));
  auto read_chunk = [&](char* buf, size_t size) { return opened->Read(buf, size); };
  Result<> read = ReadToEnd(path, max_bytes, read_chunk, file.bytes);
  if (!read) return std::unexpected(read.error());
  return file;
}

}  // namespace velt::os::internal

namespace velt::os {

Result<std::string> ReadFile(const std::filesystem::path& path, uint64_t max_bytes) {
  Result<RegularFile> file = internal::ReadWhole(path, /*follow_links=*/true, max_bytes);
  if (!file) return std::unexpected(file.error());
  return std::move(file->bytes);
}

Result<RegularFile> ReadRegularFile(const std::filesystem::path& path, uint64_t max_bytes) {
  return internal::ReadWhole(path, /*follow_links=*/false, max_bytes);
}

}  // namespace velt::os
