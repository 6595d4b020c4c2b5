// Load and Close: the description, the runtime, the session options and the
// pool of sessions. Load and Close run on one task (see engine.h).
#include <algorithm>
#include <filesystem>
#include <limits>
#include <string_view>

#include "base/os.h"
#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/graph_io.h"
#include "model/model_description.h"

namespace velt::engine {
namespace {

Result<> AppendCuda(const Runtime& rt, ort::SessionOptions* options) {
  const ort::Api& api = rt.api;
  ort::CUDAProviderOptionsV2* made = nullptr;
  if (auto r = Check(api, api.CreateCUDAProviderOptions(&made)); !r) return Wrap("CUDA", r.error());
  // Released when this function ends, on every path.
  Owned<ort::CUDAProviderOptionsV2> cuda(made, api.ReleaseCUDAProviderOptions);
  const char* keys[] = {"device_id"};
  const char* values[] = {"0"};
  if (auto r = Check(api, api.UpdateCUDAProviderOptions(cuda.get(), keys, values, 1)); !r) {
    return Wrap("CUDA", r.error());
  }
  if (auto r = Check(api, api.SessionOptionsAppendExecutionProvider_CUDA_V2(options, cuda.get()));
      !r) {
    return Wrap("CUDA", r.error());
  }
  return {};
}

// Whether the library lists the CoreML execution provider among the ones it
// was built with.
Result<bool> OffersCoreML(const Runtime& rt) {
  const ort::Api& api = rt.api;
  char** names = nullptr;
  int count = 0;
  if (auto r = Check(api, api.GetAvailableProviders(&names, &count)); !r)
    return std::unexpected(r.error());
  bool found = false;
  for (int i = 0; i < count; ++i) {
    if (names[i] != nullptr && std::string_view(names[i]) == "CoreMLExecutionProvider")
      found = true;
  }
  // Freeing the list cannot fail in a way that matters here; its status is
  // still released.
  (void)Check(api, api.ReleaseAvailableProviders(names, count));
  return found;
}

Result<> AppendCoreML(const Runtime& rt, ort::SessionOptions* options) {
  auto offered = OffersCoreML(rt);
  if (!offered) return Wrap("CoreML", offered.error());
  if (!*offered)
    return Fail("CoreML: Your platform or onnxruntime library does not support CoreML");
  const char* keys[] = {"ModelFormat", "MLComputeUnits"};
  const char* values[] = {"MLProgram", "ALL"};
  if (auto r = Check(
          rt.api, rt.api.SessionOptionsAppendExecutionProvider(options, "CoreML", keys, values, 2));
      !r) {
    return Wrap("CoreML", r.error());
  }
  return {};
}

// A session over the model file; failures read "could not create a session
// from the file: " and the cause.
Result<std::unique_ptr<Session>> CreateSession(const Runtime& rt, ort::SessionOptions* options,
                                               const std::string& model_path) {
  auto session = std::make_unique<Session>();
  std::filesystem::path path = os::PathFromText(model_path);
  auto r = Check(rt.api, rt.api.CreateSession(rt.env, path.c_str(), options, &session->handle));
  if (!r) return Wrap("could not create a session from the file", r.error());
  return session;
}

int ClampToInt(int64_t v) {
  return static_cast<int>(std::min<int64_t>(v, std::numeric_limits<int>::max()));
}

// Applies the thread counts and the requested execution providers: intra-op
// threads when config.threads > 0, always one inter-op thread, then CUDA
// (errors "CUDA: ...") and CoreML (errors "CoreML: ...", among them "CoreML:
// Your platform or onnxruntime library does not support CoreML" when the
// library does not offer it).
Result<> SetOptions(const Runtime& rt, ort::SessionOptions* options, const Config& config) {
  const ort::Api& api = rt.api;
  if (config.threads > 0) {
    if (auto r = Check(api, api.SetIntraOpNumThreads(options, ClampToInt(config.threads))); !r) {
      return r;
    }
  }
  if (auto r = Check(api, api.SetInterOpNumThreads(options, 1)); !r) return r;
  if (config.gpu) {
    if (auto r = AppendCuda(rt, options); !r) return r;
  }
  if (config.coreml) {
    if (auto r = AppendCoreML(rt, options); !r) return r;
  }
  return {};
}

// Creates the session options and applies SetOptions to them; on failure
// nothing is left behind. Errors as in SetOptions, or the runtime's message.
Result<Owned<ort::SessionOptions>> SessionOptions(const Runtime& rt, const Config& config) {
  ort::SessionOptions* made = nullptr;
  if (auto r = Check(rt.api, rt.api.CreateSessionOptions(&made)); !r) {
    return std::unexpected(r.error());
  }
  Owned<ort::SessionOptions> options(made, rt.api.ReleaseSessionOptions);
  if (auto r = SetOptions(rt, options.get(), config); !r) return std::unexpected(r.error());
  return options;
}

}  // namespace

int64_t ClassifierThreads(int64_t threads) { return std::max<int64_t>(1, threads / 4); }

void Model::Sessions::ReleaseAll() {
  for (const std::unique_ptr<Session>& s : all) runtime->api.ReleaseSession(s->handle);
  all.clear();
}

Model::Model() = default;

Model::~Model() { Close(); }

void Model::Close() {
  if (classifier) classifier->Close();
  classifier.reset();
  if (!sessions_) return;
  sessions_->ReleaseAll();
  const bool owns_runtime = sessions_->owns_runtime;
  sessions_.reset();
  if (owns_runtime) CloseRuntime();
}

size_t Model::SessionCount() const { return sessions_ ? sessions_->all.size() : 0; }

size_t Model::FreeSessionCount() const { return sessions_ ? sessions_->free.Size() : 0; }

Result<> Model::Open(const Runtime* rt, ort::SessionOptions* options, const std::string& path,
                     size_t n) {
  sessions_ = std::make_unique<Model::Sessions>(rt, n);
  GraphBinding binding;
  for (size_t i = 0; i < n; ++i) {
    auto session = CreateSession(*rt, options, path);
    if (!session) return Wrap(path, session.error());
    sessions_->all.push_back(std::move(*session));
    Session& made = *sessions_->all.back();
    if (description.io) {
      if (i == 0) {
        auto bound = BindGraph(rt->api, made.handle, description);
        if (!bound) return Wrap(path, bound.error());
        binding = *bound;
        if (binding.batch_fixed_at_one) batch_limit = 1;
      }
      made.Name({binding.input}, {binding.output});
    }
    sessions_->free.Send(&made);
  }
  return {};
}

Result<std::unique_ptr<Model>> Load(const Config& config) {
  auto desc = model::ReadModelDescription(model::DescriptionPath(config.model_path));
  if (!desc) return std::unexpected(desc.error());

  auto rt = OpenRuntime(config.library_path);
  if (!rt) return Wrap("onnxruntime (" + config.library_path + ")", rt.error());

  auto options = SessionOptions(**rt, config);
  if (!options) {
    CloseRuntime();
    return std::unexpected(options.error());
  }

  size_t n = static_cast<size_t>(std::max<int64_t>(config.sessions, 1));
  auto model = std::make_unique<Model>();
  model->description = std::move(*desc);
  Result<> opened = model->Open(*rt, options->get(), config.model_path, n);
  Result<Owned<ort::SessionOptions>> classifier_options = Owned<ort::SessionOptions>();
  if (opened && model->description.chain) {
    // The chain's classifier: a pool of its own, as many sessions, in the
    // same runtime, which the detector's Model closes. Its crops cost a
    // fraction of a detector's frame, so its sessions take a quarter of the
    // threads, which keeps the two pools from crowding the processors.
    Config own = config;
    if (own.threads > 0) own.threads = ClassifierThreads(own.threads);
    classifier_options = SessionOptions(**rt, own);
    opened = classifier_options ? Result<>() : Result<>(std::unexpected(classifier_options.error()));
    const model::Chain& chain = *model->description.chain;
    model->classifier = std::make_unique<Model>();
    model->classifier->description = *chain.classifier;
    if (opened) {
      opened = model->classifier->Open(*rt, classifier_options->get(), chain.model_path, n);
      model->classifier->sessions_->owns_runtime = false;
    }
  }
  if (!opened) {
    // The options are released through the library's table, so before
    // the runtime is torn down.
    if (model->classifier && model->classifier->sessions_) {
      model->classifier->sessions_->ReleaseAll();
      model->classifier->sessions_.reset();
    }
    model->classifier.reset();
    model->sessions_->ReleaseAll();
    options->reset();
    if (classifier_options) classifier_options->reset();
    model->sessions_.reset();
    CloseRuntime();
    return std::unexpected(opened.error());
  }
  return model;  // the options are released here; the sessions keep what they need
}

}  // namespace velt::engine
