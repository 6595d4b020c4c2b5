// What the two platform twins of os.h share: message texts that do not
// depend on the platform, and the hooks for the layer's own tests.
#pragma once

#include <cstdint>
#include <string>

namespace velt::os {

// "N bytes, more than the limit of M", for a file that ReadFile refuses.
inline std::string TooLargeText(uint64_t size, uint64_t limit) {
  return std::to_string(size) + " bytes, more than the limit of " + std::to_string(limit);
}

namespace internal {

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
