// The process-wide ONNX Runtime state (the opened library, its function
// table, the environment and the CPU memory description), the conversion of
// runtime statuses into errors, and owners that release runtime objects.
//
// OpenRuntime and CloseRuntime run on the task that loads and closes the
// model. The Runtime they hand out is read-only until CloseRuntime, so any
// task may call through it in between.
#pragma once

#include <string>
#include <utility>

#include "base/error.h"
#include "base/os.h"
#include "engine/ort_api.h"

namespace velt::engine {

struct Runtime {
  os::Library library;
  ort::Api api{};
  ort::Env* env = nullptr;
  ort::MemoryInfo* cpu = nullptr;  // the memory description of every input tensor
};

// Opens the shared library at lib (empty: the platform's bare library name,
// found by the loader's search), takes API version 22 from it and creates
// the environment and the CPU memory description. At most one Runtime exists
// per process; while it does, this fails with "The onnxruntime has already
// been initialized". A failure undoes what this call set up.
Result<const Runtime*> OpenRuntime(const std::string& lib);

// Releases the memory description and the environment, then closes the
// library. Does nothing when no Runtime is open.
// REQUIRES: every object made through the Runtime has been released.
void CloseRuntime();

// Success for a null status. Otherwise the status's message without leading
// and trailing white space; the status is released.
Result<> Check(const ort::Api& api, ort::Status* status);

// Owns one runtime object and releases it with the table's function.
template <class T>
class Owned {
 public:
  using Release = void (*)(T*);
  Owned() = default;
  Owned(T* object, Release release) : object_(object), release_(release) {}
  Owned(Owned&& other) noexcept
      : object_(std::exchange(other.object_, nullptr)), release_(other.release_) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
      release_ = other.release_;
    }
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { reset(); }

  T* get() const { return object_; }
  void reset() {
    if (object_ != nullptr) release_(std::exchange(object_, nullptr));
  }

 private:
  T* object_ = nullptr;
  Release release_ = nullptr;
};

}  // namespace velt::engine
