// Binds the engine's Api to the members of the runtime's function table by
// their positions in API version 22. Pure; thread-safe.
#include "engine/ort_api.h"

namespace velt::engine::ort {
namespace {

// The table holds nothing but function pointers; any function pointer type
// converts to this one and back without loss.
using AnyFunction = void (*)();

// Sets fn to the member at position pos, cast back to its own signature.
template <class Fn>
void bindAt(const AnyFunction* members, size_t pos, Fn& fn) {
  fn = reinterpret_cast<Fn>(members[pos]);
}

}  // namespace

Api Bind(const ApiTable* table) {
  const auto* m = reinterpret_cast<const AnyFunction*>(table);
  Api api{};
  bindAt(m, 2, api.GetErrorMessage);
  bindAt(m, 3, api.CreateEnv);
  bindAt(m, 7, api.CreateSession);
  bindAt(m, 9, api.Run);
  bindAt(m, 10, api.CreateSessionOptions);
  bindAt(m, 24, api.SetIntraOpNumThreads);
  bindAt(m, 25, api.SetInterOpNumThreads);
  bindAt(m, 49, api.CreateTensorWithDataAsOrtValue);
  bindAt(m, 51, api.GetTensorMutableData);
  bindAt(m, 60, api.GetTensorElementType);
  bindAt(m, 61, api.GetDimensionsCount);
  bindAt(m, 62, api.GetDimensions);
  bindAt(m, 65, api.GetTensorTypeAndShape);
  bindAt(m, 67, api.GetValueType);
  bindAt(m, 69, api.CreateCpuMemoryInfo);
  bindAt(m, 92, api.ReleaseEnv);
  bindAt(m, 93, api.ReleaseStatus);
  bindAt(m, 94, api.ReleaseMemoryInfo);
  bindAt(m, 95, api.ReleaseSession);
  bindAt(m, 96, api.ReleaseValue);
  bindAt(m, 99, api.ReleaseTensorTypeAndShapeInfo);
  bindAt(m, 100, api.ReleaseSessionOptions);
  bindAt(m, 125, api.GetAvailableProviders);
  bindAt(m, 126, api.ReleaseAvailableProviders);
  bindAt(m, 204, api.SessionOptionsAppendExecutionProvider_CUDA_V2);
  bindAt(m, 205, api.CreateCUDAProviderOptions);
  bindAt(m, 206, api.UpdateCUDAProviderOptions);
  bindAt(m, 208, api.ReleaseCUDAProviderOptions);
  bindAt(m, 216, api.SessionOptionsAppendExecutionProvider);
  return api;
}

}  // namespace velt::engine::ort
