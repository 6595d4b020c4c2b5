// The watch for Ctrl-C over velt-tune's scratch folder.
#include "tune/interrupt_watch.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "base/os.h"

namespace velt::tune {
namespace fs = std::filesystem;

InterruptWatch::InterruptWatch() {
  os::InstallInterruptHandler();
  thread_ = std::jthread([this](std::stop_token stop) { Watch(stop); });
}

InterruptWatch::~InterruptWatch() {
  thread_.request_stop();
  thread_.join();
}

void InterruptWatch::Scratch(const fs::path& folder) {
  std::lock_guard lock(mu_);
  scratch_ = folder;
}

void InterruptWatch::Watch(std::stop_token stop) {
  while (!stop.stop_requested()) {
    if (os::Interrupted()) {
      std::lock_guard lock(mu_);
      // The measuring threads still run: a picture being made as the folder
      // is emptied makes a removal fail, and the next one takes it.
      std::error_code ec;
      for (int tries = 0; !scratch_.empty() && tries < 20; ++tries) {
        fs::remove_all(scratch_, ec);
        if (!ec) break;
      }
      std::fputs("velt-tune: interrupted\n", stderr);
      std::fflush(stderr);
      std::_Exit(os::InterruptedExitStatus());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace velt::tune
