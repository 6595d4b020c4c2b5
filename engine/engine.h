// The model engine: the model description, ONNX Runtime loaded at run time,
// a pool of sessions and batched inference.
//
// Load and Close run on one task; Run may be called from several tasks at
// once between them. The process holds at most one loaded Model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "model/model_description.h"

namespace velt::engine {

namespace ort {
struct SessionOptions;
}
struct Runtime;

// What Load needs to know.
struct Config {
  std::string model_path;    // model graph file; its description is beside it
  std::string library_path;  // ONNX Runtime shared library; empty: the platform's bare name
  int64_t threads = 0;       // intra-op threads per session; <= 0 leaves the runtime's default
  int64_t sessions = 1;      // sessions run side by side; < 1 means 1
  bool gpu = false;          // CUDA execution provider
  bool coreml = false;       // CoreML execution provider
};

class Model;

// Reads the description, opens the runtime and creates the sessions. On
// failure nothing stays open. Errors: the description's ("model
// description: ..."); "onnxruntime (LIB): ..." when the library cannot be
// opened or set up, or a Model is open already; "CUDA: ..." and "CoreML:
// ..." for the providers; the runtime's message for the session options;
// "MODEL: could not create a session from the file: ..." for the sessions;
// and for a description that says what its graph takes and gives, "MODEL: "
// and the graph's mismatch (engine/graph_io.h). A detector's description
// with a "classifier" (a chain) also gets the classifier's sessions in
// Model::classifier: as many, with the same options but for
// ClassifierThreads(config.threads) intra-op threads when config.threads
// > 0; their errors name the classifier's graph in place of MODEL.
Result<std::unique_ptr<Model>> Load(const Config& config);

// The intra-op threads of a chain's classifier sessions beside detector
// sessions of `threads`: a quarter of them, at least 1 (a crop costs a
// fraction of a detector's frame).
int64_t ClassifierThreads(int64_t threads);

// A loaded model: its description and its sessions.
class Model {
 public:
  // What the graph takes and gives; read-only after Load, so any task may
  // read it without a lock.
  model::ModelDescription description;
  // The most frames one call of the graph takes: 1 for a graph whose batch
  // is fixed at 1, 0 for any number. Read-only after Load.
  int64_t batch_limit = 0;
  // A chain's classifier (description.chain): its own description and
  // sessions, closed with this Model; null otherwise. Read-only after Load.
  std::unique_ptr<Model> classifier;

  // The bytes of one frame: description.io's frame, or model::kFrameBytes.
  size_t FrameBytes() const;

  // Classifies n frames laid end to end in batch (n x FrameBytes(), in the
  // frame layout of model/frame_layout.h or of description.io), read in
  // place. Returns one row of len(classes) scores per frame, whose first
  // element is 1 - p_animal (the probability of the empty label for a
  // described classifier, model::ClassifierRow's row); for a described
  // detector, each row is the frame's part of the output as it stands, for
  // model::DecodeDetections. n = 0 with an empty batch gives no rows. Waits
  // while every session is busy. Errors: "engine: B bytes for N frames",
  // "ORT API error creating tensor: ...", "Error running network: ...",
  // "engine: graph gives K classes, description C", and "engine: ..." for
  // outputs that are not float tensors or hold too few p_animal values; the
  // Model stays usable after any of them.
  Result<std::vector<std::vector<float>>> Run(std::span<const uint8_t> batch, int64_t n);

  // Run for a described model, with each frame's part of the graph's
  // output as it stands (a classifier's scores before model::ClassifierRow;
  // a detector's as Run gives them). Errors as Run's.
  // REQUIRES: description.io.
  Result<std::vector<std::vector<float>>> RunScores(std::span<const uint8_t> batch, int64_t n);

  // Releases every session, then the runtime. REQUIRES: no Run under way.
  void Close();

  // The number of sessions Load made: max(Config::sessions, 1); 0 for a
  // Model made without Load or after Close.
  size_t SessionCount() const;
  // The number of those sessions that no Run holds at this moment.
  size_t FreeSessionCount() const;

  // A model without sessions, for code that only reads its description;
  // its Run fails. Load makes the real ones.
  Model();
  ~Model();
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

 private:
  friend Result<std::unique_ptr<Model>> Load(const Config& config);
  struct Sessions;
  // Makes n sessions of the graph at path, bound to description; on
  // failure the sessions made so far stay for the caller to release.
  Result<> Open(const Runtime* rt, ort::SessionOptions* options, const std::string& path,
                size_t n);
  // Run and RunScores: scores false maps a classifier's rows.
  Result<std::vector<std::vector<float>>> Infer(std::span<const uint8_t> batch, int64_t n,
                                                bool scores);
  std::unique_ptr<Sessions> sessions_;
};

}  // namespace velt::engine
