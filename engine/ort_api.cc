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
void BindAt(const AnyFunction* members, size_t pos, Fn& fn) {
  fn = reinterpret_cast<Fn>(members[pos]);
}

}  // namespace

Api Bind(const ApiTable* table) {
  const auto* m = reinterpret_cast<const AnyFunction*>(table);
  Api api{};
  BindAt(m, 2, api.GetErrorMessage);
  BindAt(m, 3, api.CreateEnv);
  BindAt(m, 7, api.CreateSession);
  BindAt(m, 9, api.Run);
  BindAt(m, 10, api.CreateSessionOptions);
  BindAt(m, 24, api.SetIntraOpNumThreads);
  BindAt(m, 25, api.SetInterOpNumThreads);
  BindAt(m, 49, api.CreateTensorWithDataAsOrtValue);
  BindAt(m, 51, api.GetTensorMutableData);
  BindAt(m, 60, api.GetTensorElementType);
  BindAt(m, 61, api.GetDimensionsCount);
  BindAt(m, 62, api.GetDimensions);
  BindAt(m, 65, api.GetTensorTypeAndShape);
  BindAt(m, 67, api.GetValueType);
  BindAt(m, 69, api.CreateCpuMemoryInfo);
  BindAt(m, 92, api.ReleaseEnv);
  BindAt(m, 93, api.ReleaseStatus);
  BindAt(m, 94, api.ReleaseMemoryInfo);
  BindAt(m, 95, api.ReleaseSession);
  BindAt(m, 96, api.ReleaseValue);
  BindAt(m, 99, api.ReleaseTensorTypeAndShapeInfo);
  BindAt(m, 100, api.ReleaseSessionOptions);
  BindAt(m, 125, api.GetAvailableProviders);
  BindAt(m, 126, api.ReleaseAvailableProviders);
  BindAt(m, 204, api.SessionOptionsAppendExecutionProvider_CUDA_V2);
  BindAt(m, 205, api.CreateCUDAProviderOptions);
  BindAt(m, 206, api.UpdateCUDAProviderOptions);
  BindAt(m, 208, api.ReleaseCUDAProviderOptions);
  BindAt(m, 216, api.SessionOptionsAppendExecutionProvider);
  BindAt(m, 30, api.SessionGetInputCount);
  BindAt(m, 31, api.SessionGetOutputCount);
  BindAt(m, 33, api.SessionGetInputTypeInfo);
  BindAt(m, 34, api.SessionGetOutputTypeInfo);
  BindAt(m, 36, api.SessionGetInputName);
  BindAt(m, 37, api.SessionGetOutputName);
  BindAt(m, 55, api.CastTypeInfoToTensorInfo);
  BindAt(m, 76, api.AllocatorFree);
  BindAt(m, 78, api.GetAllocatorWithDefaultOptions);
  BindAt(m, 98, api.ReleaseTypeInfo);
  return api;
}

}  // namespace velt::engine::ort
