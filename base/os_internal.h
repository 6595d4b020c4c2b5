// What the two platform twins of os.h share: message texts and the read
// loop, which do not depend on the platform, and the hooks for the layer's
// own tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "base/error.h"
#include "base/os.h"

namespace velt::os {

// "N bytes, more than the limit of M", for a file that ReadFile refuses.
inline std::string TooLargeText(uint64_t size, uint64_t limit) {
  return std::to_string(size) + " bytes, more than the limit of " + std::to_string(limit);
}

namespace internal {

// Appends to data what read_chunk reads, a chunk per call, until a call
// reads nothing. read_chunk(buf, size) fills at most size bytes at buf and
// returns how many, or its error ("read PATH: reason"), which is returned
// as it is. Fails with "read PATH: N bytes, more than the limit of M" as
// soon as data holds more than max_bytes: the file may grow while it is
// read. Defined in os_common.cc.
Result<> ReadToEnd(const std::filesystem::path& path, uint64_t max_bytes,
                   const std::function<Result<size_t>(char* buf, size_t size)>& read_chunk,
                   std::string& data);

// ReadRegularFile, following a link at path when follow_links is set (as
// ReadFile does), made of InputFile. Defined in os_common.cc, as ReadFile
// and ReadRegularFile, which are made of it.
Result<RegularFile> ReadWhole(const std::filesystem::path& path, bool follow_links,
                              uint64_t max_bytes);

// The interrupts a test can deliver, by what each is on either platform.
enum class InterruptKind {
  kInterrupt,  // SIGINT; the console's CTRL_C_EVENT
  kTerminate,  // SIGTERM; CTRL_BREAK_EVENT
  kHangUp,     // SIGHUP; CTRL_CLOSE_EVENT, whose handler never returns
};

// Calls the handler that InstallInterruptHandler installs, on the calling
// thread, as the system calls it for kind, so that a test can interrupt
// without a terminal, a console or a second process.
void DeliverInterrupt(InterruptKind kind);

// Whether status, the end of a child process as the platform reports it
// (the wait status on POSIX, the exit code on Windows), is the immediate
// end that a repeated interrupt of kind gives.
bool EndedByRepeatedInterrupt(int status, InterruptKind kind);

}  // namespace internal
}  // namespace velt::os
