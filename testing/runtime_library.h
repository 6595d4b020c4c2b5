// The ONNX Runtime library beside the test binary, for the tests that load
// models through it. Test-only; PinRuntimeLibrary is for a suite's one-time
// set-up on one task.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "base/os.h"

namespace velt {

// The path of the file name beside the running test binary; empty, with a
// test failure, when the binary's own path is unknown.
inline std::string BesideTestBinary(std::string_view name) {
  Result<std::filesystem::path> exe = os::ExecutablePath();
  EXPECT_TRUE(exe) << exe.error().message;
  return exe ? os::PathText(exe->parent_path() / name) : "";
}

inline std::string RuntimeLibraryBeside() { return BesideTestBinary(os::RuntimeLibraryName()); }

// Holds the runtime library beside the test binary mapped for the rest of
// the process, so that a Model's Close, which unloads it, does not orphan the
// library's own start-up allocations: LeakSanitizer would report them with
// unreadable stacks, hiding whether a leak is ours. Every Load and Close
// still opens and closes its own handle; this one is never closed, on
// purpose. volatile keeps the store, so the handle stays reachable.
inline void PinRuntimeLibrary() {
  static os::Library* volatile pinned = nullptr;
  if (pinned != nullptr) return;
  Result<os::Library> lib = os::Library::Open(RuntimeLibraryBeside());
  ASSERT_TRUE(lib) << lib.error().message;
  pinned = new os::Library(std::move(*lib));
}

}  // namespace velt
