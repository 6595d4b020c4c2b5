// Model::Run: one batch through one borrowed session. Any number of tasks
// may call Run at once; they share only the free-session queue.
#include <span>
#include <string>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "model/frame_layout.h"

namespace velt::engine {
namespace {

// The three outputs of one call, released in output order when it ends.
class Outputs {
 public:
  explicit Outputs(const ort::Api& api) : api_(api) {}
  // A copy would hold the same pointers, and both destructors would release them.
  Outputs(const Outputs&) = delete;
  Outputs& operator=(const Outputs&) = delete;
  ~Outputs() {
    for (ort::Value* v : values) api_.ReleaseValue(v);
  }

  // Run writes through this array, so a session must not name more than three outputs. Null
  // entries tell the runtime to allocate the output values itself.
  ort::Value* values[3] = {nullptr, nullptr, nullptr};

 private:
  const ort::Api& api_;
};

// The elements of a float tensor output, in stored order; the data stays
// the runtime's and lives as long as the value.
Result<std::span<const float>> Floats(const ort::Api& api, ort::Value* value,
                                      const std::string& name) {
  // Prefixes every error from here on, so a caller can tell which output was at fault.
  std::string what = "engine: output " + name;
  auto fail = [&](const Error& e) { return Wrap(what, e); };
  int type = 0;
  // Checked before the shape is asked for, since an output may be something other than a tensor,
  // such as a sequence or a map.
  if (auto r = Check(api, api.GetValueType(value, &type)); !r) return fail(r.error());
  if (type != ort::kTypeTensor) return Fail(what + " is not a tensor of 32-bit floats");

  ort::TensorTypeAndShapeInfo* made = nullptr;
  if (auto r = Check(api, api.GetTensorTypeAndShape(value, &made)); !r) return fail(r.error());
  // Owned from here on, so each early return below releases it.
  Owned<ort::TensorTypeAndShapeInfo> info(made, api.ReleaseTensorTypeAndShapeInfo);
  size_t rank = 0;
  if (auto r = Check(api, api.GetDimensionsCount(info.get(), &rank)); !r) return fail(r.error());
  std::vector<int64_t> dims(rank);
  if (auto r = Check(api, api.GetDimensions(info.get(), dims.data(), rank)); !r) {
    return fail(r.error());
  }
  int element = 0;
  if (auto r = Check(api, api.GetTensorElementType(info.get(), &element)); !r) {
    return fail(r.error());
  }
  info.reset();
  if (element != ort::kElementFloat) return Fail(what + " is not a tensor of 32-bit floats");

  // The product of the dimensions: {4, 3} gives 12, and a scalar, which has no dimensions, gives
  // 1.
  size_t count = 1;
  for (int64_t d : dims) {
    // Tested before the cast, which would turn a negative value into a huge count.
    if (d < 0) return Fail(what + " has a dimension of " + std::to_string(d));
    count *= static_cast<size_t>(d);
  }
  // A zero in any dimension means there are no elements, so the data pointer is not asked for.
  if (count == 0) return std::span<const float>();
  void* data = nullptr;
  if (auto r = Check(api, api.GetTensorMutableData(value, &data)); !r) return fail(r.error());
  return std::span<const float>(static_cast<const float*>(data), count);
}

}  // namespace

size_t Model::FrameBytes() const {
  return description.io ? description.io->input.FrameBytes() : model::kFrameBytes;
}

Result<std::vector<std::vector<float>>> Model::Run(std::span<const uint8_t> batch, int64_t n) {
  return Infer(batch, n, false);
}

// Differs from Run only for a described classifier, whose values come back as the graph gave them
// instead of passing through ClassifierRow. For other models both return the same rows.
Result<std::vector<std::vector<float>>> Model::RunScores(std::span<const uint8_t> batch,
                                                         int64_t n) {
  return Infer(batch, n, true);
}

// Checks the batch, wraps it as a tensor, borrows a session for the run alone, then copies the
// outputs into one row per frame. The rows own their data, because the output values are released
// on return.
Result<std::vector<std::vector<float>>> Model::Infer(std::span<const uint8_t> batch, int64_t n,
                                                     bool as_scores) {
  if (!sessions_) return Fail("engine: the model has no sessions");
  const size_t frame_bytes = FrameBytes();
  // The sign is tested first because the cast would wrap a negative n. The size must match
  // exactly: with frames of 100 bytes, n = 2 takes 200 bytes and nothing else.
  if (n < 0 || batch.size() != static_cast<uint64_t>(n) * frame_bytes) {
    return Fail("engine: " + std::to_string(batch.size()) + " bytes for " + std::to_string(n) +
                " frames");
  }
  // An empty batch succeeds without borrowing a session, and the divisions by the frame count
  // below can rely on it being at least 1.
  if (n == 0) return std::vector<std::vector<float>>();
  const Runtime& rt = *sessions_->runtime;
  const ort::Api& api = rt.api;
  const model::ModelIo* io = description.io ? &*description.io : nullptr;

  // The tensor is made over the caller's bytes; the runtime only reads an
  // input, so the const_cast does not lead to a write.
  std::vector<int64_t> shape = {n, 2, model::kFrameHeight, model::kFrameWidth};
  int element = ort::kElementUint8;
  if (io) {
    shape = io->input.Shape(n);
    if (io->input.element == model::Element::kFloat32) element = ort::kElementFloat;
  }
  ort::Value* made = nullptr;
  auto created = Check(api, api.CreateTensorWithDataAsOrtValue(
                                rt.cpu, const_cast<uint8_t*>(batch.data()), batch.size(),
                                shape.data(), shape.size(), element, &made));
  if (!created) return Fail("ORT API error creating tensor: " + created.error().message);
  Owned<ort::Value> input(made, api.ReleaseValue);
  Outputs outputs(api);  // declared after input, so released before it

  // Taking the session out of the queue keeps other calls off it until it is sent back below.
  std::optional<Session*> session = sessions_->free.Receive();
  if (!session) return Fail("engine: the model is closed");
  const ort::Value* inputs[1] = {input.get()};
  const size_t output_count = (*session)->output_names.size();
  // The status is kept and checked only after the session is back in the queue, so a failed run
  // does not shrink the pool.
  ort::Status* status = api.Run((*session)->handle, nullptr, (*session)->input_names.data(), inputs,
                                1, (*session)->output_names.data(), output_count, outputs.values);
  // Copied while the session is still ours; the error messages below need the name after it has
  // been handed back.
  const std::string output_name = (*session)->outputs[0];
  sessions_->free.Send(*session);  // free for the next call while this one reads its outputs
  if (auto r = Check(api, status); !r) return Wrap("Error running network", r.error());

  const size_t frames = static_cast<size_t>(n);
  std::vector<std::vector<float>> rows;
  rows.reserve(frames);
  if (io) {
    auto scores = Floats(api, outputs.values[0], output_name);
    if (!scores) return std::unexpected(scores.error());
    // A detector's row length comes from the graph, not the description: 12 values for 3 frames
    // make rows of 4, while 13 are refused.
    if (io->output.IsDetector()) {
      if (scores->size() % frames != 0) {
        return Fail("engine: graph gives " + std::to_string(scores->size()) + " values for " +
                    std::to_string(n) + " frames");
      }
      const size_t each = scores->size() / frames;
      for (size_t i = 0; i < frames; ++i) {
        rows.emplace_back(scores->begin() + static_cast<std::ptrdiff_t>(i * each),
                          scores->begin() + static_cast<std::ptrdiff_t>((i + 1) * each));
      }
      return rows;
    }
    // A classifier must give exactly one value per label and frame: 2 frames with 5 labels need
    // 10. If 12 arrive, the message reports 6 classes.
    const size_t label_count = description.labels.size();
    if (scores->size() != frames * label_count) {
      return Fail("engine: graph gives " + std::to_string(scores->size() / frames) +
                  " classes, description " + std::to_string(label_count));
    }
    for (size_t i = 0; i < frames; ++i) {
      std::span<const float> each = scores->subspan(i * label_count, label_count);
      rows.push_back(as_scores ? std::vector<float>(each.begin(), each.end())
                               : model::ClassifierRow(*io, description.score_map, each));
    }
    return rows;
  }

  // Without a described io, outputs are taken by position: the first is read as p_animal, the
  // second as rep.
  auto p_animal = Floats(api, outputs.values[0], "p_animal");
  if (!p_animal) return std::unexpected(p_animal.error());
  auto rep = Floats(api, outputs.values[1], "rep");
  if (!rep) return std::unexpected(rep.error());

  const size_t class_count = description.classes.size();
  if (p_animal->size() < frames) {
    return Fail("engine: graph gives " + std::to_string(p_animal->size()) +
                " p_animal values for " + std::to_string(n) + " frames");
  }
  // Must be exact, since class_count is the stride between rows; any other size would shift values
  // into the wrong frame or class.
  if (rep->size() != frames * class_count) {
    return Fail("engine: graph gives " + std::to_string(rep->size() / frames) +
                " classes, description " + std::to_string(class_count));
  }
  for (size_t i = 0; i < frames; ++i) {
    const float* scores = rep->data() + i * class_count;
    std::vector<float> row(scores, scores + class_count);
    // Column 0 is replaced by the complement of p_animal, so 0.75 gives 0.25. The other columns
    // keep their rep values and are not rescaled.
    row[0] = 1.0f - (*p_animal)[i];
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace velt::engine
