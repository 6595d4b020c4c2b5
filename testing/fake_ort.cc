// A stand-in for the ONNX Runtime library that fails at its entry point,
// for the engine's tests of failures the real library cannot show. Built
// twice: with FAKE_ORT_NULL_BASE, OrtGetApiBase returns null after setting
// the platform's last error to "not an executable"; without it, GetApi
// offers only API versions below 22, like a library older than 1.22.
#include <cstdint>

#include "engine/ort_api.h"
#include "testing/fake_ort_error.h"

namespace {

using velt::engine::ort::ApiBase;
using velt::engine::ort::ApiTable;

const ApiTable* GetApi(uint32_t) { return nullptr; }
const char* VersionString() { return "1.21.0-fake"; }

const ApiBase kBase = {GetApi, VersionString};

}  // namespace

extern "C" const ApiBase* OrtGetApiBase() {
#if defined(FAKE_ORT_NULL_BASE)
  velt::engine::fake::SetExecFormatError();
  return nullptr;
#else
  return &kBase;
#endif
}
