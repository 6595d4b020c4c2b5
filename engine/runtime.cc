// The process-wide ONNX Runtime state: opened by Load, torn down by Close.
// The state sits behind one mutex, so a second open is refused whichever
// task tries it.
#include "engine/runtime.h"

#include <mutex>
#include <optional>
#include <string_view>

namespace velt::engine {
namespace {

// The one Runtime of the process. ONNX Runtime keeps one environment per
// process, so the engine keeps one Runtime too.
struct ProcessRuntime {
  std::mutex mu;
  std::optional<Runtime> runtime;  // Guarded by mu.
};

ProcessRuntime& TheProcessRuntime() {
  static ProcessRuntime state;
  return state;
}

// Opens the library at path into library and returns its function table of
// API version 22. On failure the library is closed again.
Result<const ort::ApiTable*> OpenTable(const std::string& path, os::Library& library) {
  auto opened = os::Library::Open(path);
  if (!opened) return Wrap("Error loading ONNX shared library \"" + path + "\"", opened.error());
  auto symbol = opened->Find("OrtGetApiBase");
  if (!symbol) return Wrap("Error finding OrtGetApiBase function in " + path, symbol.error());
  auto get_api_base = reinterpret_cast<ort::GetApiBaseFn>(*symbol);
  const ort::ApiBase* base = get_api_base();
  if (base == nullptr) return Fail("Error calling OrtGetApiBase: " + os::LastErrorText());
  const ort::ApiTable* table = base->GetApi(ort::kApiVersion);
  // The code 2 stands for "the library is older than the API we ask for".
  if (table == nullptr) return Fail("Error setting ORT API base: 2");
  library = std::move(*opened);
  return table;
}

}  // namespace

Result<> Check(const ort::Api& api, ort::Status* status) {
  if (status == nullptr) return {};
  const char* text = api.GetErrorMessage(status);
  std::string_view message = text != nullptr ? text : "";
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  size_t first = message.find_first_not_of(kSpace);
  size_t last = message.find_last_not_of(kSpace);
  std::string trimmed;
  if (first != std::string_view::npos) trimmed = message.substr(first, last - first + 1);
  api.ReleaseStatus(status);
  return Fail(std::move(trimmed));
}

Result<const Runtime*> OpenRuntime(const std::string& lib) {
  ProcessRuntime& state = TheProcessRuntime();
  std::lock_guard lock(state.mu);
  if (state.runtime) return Fail("The onnxruntime has already been initialized");

  Runtime rt;
  std::string path = lib.empty() ? std::string(os::RuntimeLibraryName()) : lib;
  auto table = OpenTable(path, rt.library);
  if (!table) return Wrap("Platform-specific initialization failed", table.error());
  rt.api = ort::Bind(*table);

  if (auto r = Check(rt.api, rt.api.CreateEnv(ort::kLoggingLevelError, "velt", &rt.env)); !r) {
    return Wrap("Error creating ORT environment", r.error());
  }
  auto cpu = Check(rt.api,
                   rt.api.CreateCpuMemoryInfo(ort::kArenaAllocator, ort::kMemTypeDefault, &rt.cpu));
  if (!cpu) {
    rt.api.ReleaseEnv(rt.env);
    return Wrap("Error creating ORT memory info", cpu.error());
  }
  state.runtime.emplace(std::move(rt));
  return &*state.runtime;
}

void CloseRuntime() {
  ProcessRuntime& state = TheProcessRuntime();
  std::lock_guard lock(state.mu);
  if (!state.runtime) return;
  Runtime& rt = *state.runtime;
  rt.api.ReleaseMemoryInfo(rt.cpu);
  rt.api.ReleaseEnv(rt.env);
  state.runtime.reset();  // closes the library last
}

}  // namespace velt::engine
