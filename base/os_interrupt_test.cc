// The interrupt handler of the operating-system layer, called directly as
// the system calls it. Each case runs in a child process of its own, since
// the handler's state lasts for the whole process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/os.h"
#include "base/os_internal.h"

namespace velt::os {
namespace {

using internal::DeliverInterrupt;
using internal::InterruptKind;

constexpr InterruptKind kKinds[] = {InterruptKind::kInterrupt, InterruptKind::kTerminate,
                                    InterruptKind::kHangUp};

// Exit codes of the children below that tell where they went wrong.
constexpr int kMarkedTooEarly = 3, kNotMarked = 4, kSealLost = 5, kLaterInterruptIgnored = 6,
              kFine = 7;

// Waits up to ten seconds for the mark.
bool WaitForMark() {
  for (int i = 0; i < 10000 && !Interrupted(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return Interrupted();
}

TEST(InterruptDeathTest, TheFirstInterruptOnlyMarksTheProcess) {
  for (InterruptKind kind : kKinds) {
    EXPECT_EXIT(
        {
          InstallInterruptHandler();
          if (Interrupted()) std::exit(kMarkedTooEarly);
          // On a thread of its own, as the Windows console calls it: the
          // handler of a closing console keeps its thread until the end.
          std::thread(DeliverInterrupt, kind).detach();
          if (!WaitForMark()) std::exit(kNotMarked);
          if (!SealInterrupts() || !Interrupted()) std::exit(kSealLost);
          std::exit(kFine);
        },
        testing::ExitedWithCode(kFine), "")
        << static_cast<int>(kind);
  }
}

TEST(InterruptDeathTest, ASecondInterruptEndsTheProcessAtOnce) {
  for (InterruptKind kind : kKinds) {
    EXPECT_EXIT(
        {
          InstallInterruptHandler();
          DeliverInterrupt(InterruptKind::kInterrupt);
          DeliverInterrupt(kind);
          std::exit(kLaterInterruptIgnored);
        },
        [kind](int status) { return internal::EndedByRepeatedInterrupt(status, kind); }, "")
        << static_cast<int>(kind);
  }
}

TEST(InterruptDeathTest, AfterTheSealAnInterruptEndsTheProcessAtOnce) {
  EXPECT_EXIT(
      {
        InstallInterruptHandler();
        if (SealInterrupts() || Interrupted()) std::exit(kMarkedTooEarly);
        DeliverInterrupt(InterruptKind::kInterrupt);
        std::exit(kLaterInterruptIgnored);
      },
      [](int status) {
        return internal::EndedByRepeatedInterrupt(status, InterruptKind::kInterrupt);
      },
      "");
}

}  // namespace
}  // namespace velt::os
