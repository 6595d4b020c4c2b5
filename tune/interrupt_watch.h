// Ending velt-tune on Ctrl-C without leaving its made pictures behind: a
// watching thread that, on the first interrupt, removes the scratch folder
// it was told of and ends the process. Thread-safe.
#pragma once

#include <filesystem>
#include <mutex>
#include <thread>

namespace velt::tune {

class InterruptWatch {
 public:
  // Installs velt's interrupt handling (base/os.h) and starts watching: the
  // first interrupt from now on removes the scratch folder (when one was
  // given), prints "velt-tune: interrupted" on the standard error stream
  // and ends the process with os::InterruptedExitStatus(). Once per
  // process, from the main task.
  InterruptWatch();
  // Stops watching; an interrupt then ends the process as a second one
  // does, leaving what the Pictures in scope still removes.
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // The folder an interrupt removes, with all it holds.
  void Scratch(const std::filesystem::path& folder);

 private:
  void Watch(std::stop_token stop);

  std::mutex mu_;
  std::filesystem::path scratch_;  // Guarded by mu_.
  std::jthread thread_;            // last: it stops before the members go
};

}  // namespace velt::tune
