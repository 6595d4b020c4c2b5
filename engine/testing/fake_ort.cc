// A stand-in for the ONNX Runtime library that fails at its entry point,
// for the engine's tests of failures the real library cannot show. Built
// twice: with FAKE_ORT_NULL_BASE, OrtGetApiBase returns null after setting
// errno to ENOEXEC; without it, GetApi offers only API versions below 22,
// like a library older than 1.22.
#include <cerrno>
#include <cstdint>

#include "engine/ort_api.h"

namespace {

using velt::engine::ort::ApiBase;
using velt::engine::ort::ApiTable;

const ApiTable* getApi(uint32_t) { return nullptr; }
const char* versionString() { return "1.21.0-fake"; }

const ApiBase kBase = {getApi, versionString};

}  // namespace

extern "C" const ApiBase* OrtGetApiBase() {
#if defined(FAKE_ORT_NULL_BASE)
  errno = ENOEXEC;
  return nullptr;
#else
  return &kBase;
#endif
}
