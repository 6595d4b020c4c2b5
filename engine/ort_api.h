// Our own declarations of the part of ONNX Runtime's C API that the engine
// calls: the entry point's result, the opaque object types, the few enum
// values we pass or read, and the function table bound by position.
// Plain data; safe to share between threads once bound.
//
// The library's table (OrtApi, API version 22) is an array of function
// pointers that only ever grows at its end, so a member's position holds in
// every later release. Api below copies the members we call out of it, each
// cast to its own signature. The library's calling convention differs from
// the default only on 32-bit x86 Windows, which velt does not target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace velt::engine::ort {

// Opaque objects of the runtime, used only through pointers.
struct Env;
struct Status;
struct MemoryInfo;
struct Session;
struct SessionOptions;
struct Value;
struct RunOptions;
struct TensorTypeAndShapeInfo;
struct CUDAProviderOptionsV2;
struct TypeInfo;
struct Allocator;

// The function table that ApiBase::GetApi returns (OrtApi).
struct ApiTable;

// The runtime's path characters: char on POSIX, wchar_t on Windows; the
// same as std::filesystem::path's.
using PathChar = std::filesystem::path::value_type;

// The API version the engine asks for: ONNX Runtime 1.22 and later.
inline constexpr uint32_t kApiVersion = 22;

// Enum values (plain C enums, int-sized).
inline constexpr int kLoggingLevelError = 3;  // OrtLoggingLevel: errors only
inline constexpr int kArenaAllocator = 1;     // OrtAllocatorType
inline constexpr int kMemTypeDefault = 0;     // OrtMemType
inline constexpr int kTypeTensor = 1;         // ONNXType
inline constexpr int kElementFloat = 1;       // ONNXTensorElementDataType: float32
inline constexpr int kElementUint8 = 2;       // ONNXTensorElementDataType: uint8

// What the exported function OrtGetApiBase returns: two function pointers.
struct ApiBase {
  // The table of the given API version, or null when the library is older.
  const ApiTable* (*GetApi)(uint32_t version);
  const char* (*GetVersionString)();
};

// The exported entry point, looked up by the name "OrtGetApiBase".
using GetApiBaseFn = const ApiBase* (*)();

// The members of the table that the engine calls. A returned Status* is null
// on success; otherwise it must be released with ReleaseStatus.
struct Api {
  const char* (*GetErrorMessage)(const Status* status);  // owned by the status
  Status* (*CreateEnv)(int level, const char* log_id, Env** out);
  Status* (*CreateSession)(const Env* env, const PathChar* model_path,
                           const SessionOptions* options, Session** out);
  Status* (*Run)(Session* session, const RunOptions* run_options, const char* const* input_names,
                 const Value* const* inputs, size_t input_count, const char* const* output_names,
                 size_t output_count, Value** outputs);
  Status* (*CreateSessionOptions)(SessionOptions** out);
  Status* (*SetIntraOpNumThreads)(SessionOptions* options, int threads);
  Status* (*SetInterOpNumThreads)(SessionOptions* options, int threads);
  Status* (*CreateTensorWithDataAsOrtValue)(const MemoryInfo* info, void* data, size_t bytes,
                                            const int64_t* shape, size_t rank, int element_type,
                                            Value** out);
  Status* (*GetTensorMutableData)(Value* value, void** out);
  Status* (*GetTensorElementType)(const TensorTypeAndShapeInfo* info, int* out);
  Status* (*GetDimensionsCount)(const TensorTypeAndShapeInfo* info, size_t* out);
  Status* (*GetDimensions)(const TensorTypeAndShapeInfo* info, int64_t* dims, size_t count);
  Status* (*GetTensorTypeAndShape)(const Value* value, TensorTypeAndShapeInfo** out);
  Status* (*GetValueType)(const Value* value, int* out);
  Status* (*CreateCpuMemoryInfo)(int allocator_type, int mem_type, MemoryInfo** out);
  void (*ReleaseEnv)(Env* env);
  void (*ReleaseStatus)(Status* status);
  void (*ReleaseMemoryInfo)(MemoryInfo* info);
  void (*ReleaseSession)(Session* session);
  void (*ReleaseValue)(Value* value);
  void (*ReleaseTensorTypeAndShapeInfo)(TensorTypeAndShapeInfo* info);
  void (*ReleaseSessionOptions)(SessionOptions* options);
  Status* (*GetAvailableProviders)(char*** names, int* count);
  Status* (*ReleaseAvailableProviders)(char** names, int count);
  Status* (*SessionOptionsAppendExecutionProvider_CUDA_V2)(SessionOptions* options,
                                                           const CUDAProviderOptionsV2* cuda);
  Status* (*CreateCUDAProviderOptions)(CUDAProviderOptionsV2** out);
  Status* (*UpdateCUDAProviderOptions)(CUDAProviderOptionsV2* cuda, const char* const* keys,
                                       const char* const* values, size_t count);
  void (*ReleaseCUDAProviderOptions)(CUDAProviderOptionsV2* cuda);
  Status* (*SessionOptionsAppendExecutionProvider)(SessionOptions* options, const char* provider,
                                                   const char* const* keys,
                                                   const char* const* values, size_t count);
  // What a graph takes and gives, for models whose description says it.
  Status* (*SessionGetInputCount)(const Session* session, size_t* out);
  Status* (*SessionGetOutputCount)(const Session* session, size_t* out);
  Status* (*SessionGetInputTypeInfo)(const Session* session, size_t index, TypeInfo** out);
  Status* (*SessionGetOutputTypeInfo)(const Session* session, size_t index, TypeInfo** out);
  // The name is allocated with allocator; free it with AllocatorFree.
  Status* (*SessionGetInputName)(const Session* session, size_t index, Allocator* allocator,
                                 char** out);
  Status* (*SessionGetOutputName)(const Session* session, size_t index, Allocator* allocator,
                                  char** out);
  // out is null for a type that is not a tensor; it belongs to the TypeInfo.
  Status* (*CastTypeInfoToTensorInfo)(const TypeInfo* info, const TensorTypeAndShapeInfo** out);
  Status* (*AllocatorFree)(Allocator* allocator, void* p);
  Status* (*GetAllocatorWithDefaultOptions)(Allocator** out);  // not to be freed
  void (*ReleaseTypeInfo)(TypeInfo* info);
};

// Copies the members above out of a table of API version 22 or later.
// REQUIRES: table is not null.
Api Bind(const ApiTable* table);

}  // namespace velt::engine::ort
