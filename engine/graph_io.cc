// Reading a session's inputs and outputs and holding them against the
// description. Runs on the task that runs Load.
#include "engine/graph_io.h"

#include <vector>

#include "engine/runtime.h"

namespace velt::engine {
namespace {

// One input or output as the runtime reports it. Only a tensor gets element and dims; for other
// kinds they stay 0 and empty, so tensor has to be looked at first.
struct Slot {
  std::string name;
  bool tensor = false;
  int element = 0;
  std::vector<int64_t> dims;
};

using CountFn = ort::Status* (*)(const ort::Session*, size_t*);
using NameFn = ort::Status* (*)(const ort::Session*, size_t, ort::Allocator*, char**);
using InfoFn = ort::Status* (*)(const ort::Session*, size_t, ort::TypeInfo**);

// Inputs and outputs share this loop: the caller passes the three matching entries of the API
// table, all for inputs or all for outputs. The slots keep the graph's index order, and the first
// call that fails ends the reading with its error.
Result<std::vector<Slot>> Slots(const ort::Api& api, ort::Session* session, CountFn count_fn,
                                NameFn name_fn, InfoFn info_fn) {
  size_t count = 0;
  if (auto r = Check(api, count_fn(session, &count)); !r) return std::unexpected(r.error());
  ort::Allocator* allocator = nullptr;
  if (auto r = Check(api, api.GetAllocatorWithDefaultOptions(&allocator)); !r) {
    return std::unexpected(r.error());
  }
  std::vector<Slot> slots(count);
  for (size_t i = 0; i < count; ++i) {
    char* name = nullptr;
    if (auto r = Check(api, name_fn(session, i, allocator, &name)); !r) {
      return std::unexpected(r.error());
    }
    // The runtime allocated this name, so it is copied into the slot before the buffer goes back
    // to the allocator.
    slots[i].name = name;
    (void)Check(api, api.AllocatorFree(allocator, name));
    ort::TypeInfo* made = nullptr;
    if (auto r = Check(api, info_fn(session, i, &made)); !r) return std::unexpected(r.error());
    // Releases the type info on every way out of this round, early returns included. The tensor
    // info below is a view into it and is not released by itself.
    Owned<ort::TypeInfo> info(made, api.ReleaseTypeInfo);
    const ort::TensorTypeAndShapeInfo* tensor = nullptr;
    if (auto r = Check(api, api.CastTypeInfoToTensorInfo(info.get(), &tensor)); !r) {
      return std::unexpected(r.error());
    }
    // A value that is not a tensor, such as a sequence or map, gives null without an error. Its
    // slot stays in the list so that BindGraph can still name it in a message.
    if (tensor == nullptr) continue;
    slots[i].tensor = true;
    size_t rank = 0;
    if (auto r = Check(api, api.GetDimensionsCount(tensor, &rank)); !r) {
      return std::unexpected(r.error());
    }
    // GetDimensions fills an array of the caller's, so the rank has to be known first. A scalar
    // has rank 0 and leaves dims empty.
    slots[i].dims.resize(rank);
    if (auto r = Check(api, api.GetDimensions(tensor, slots[i].dims.data(), rank)); !r) {
      return std::unexpected(r.error());
    }
    if (auto r = Check(api, api.GetTensorElementType(tensor, &slots[i].element)); !r) {
      return std::unexpected(r.error());
    }
  }
  return slots;
}

std::string NameList(const std::vector<Slot>& slots) {
  std::string s;
  for (const Slot& slot : slots) s += (s.empty() ? "" : ", ") + Quote(slot.name);
  return s;
}

// The slot the description names (or the only one); kind is "input" or
// "output".
Result<const Slot*> Pick(const std::vector<Slot>& slots, const std::string& wanted,
                         const std::string& kind) {
  // Leaving the name out works only when there is no choice to make; with no slot or several, the
  // error lists the candidates. The pointer returned points into slots, which must outlive it.
  if (wanted.empty()) {
    if (slots.size() == 1) return &slots[0];
    return Fail("the graph has " + std::to_string(slots.size()) + " " + kind + "s; \"" + kind +
                "\".\"tensor\" must name one of " + NameList(slots));
  }
  for (const Slot& slot : slots) {
    if (slot.name == wanted) return &slot;
  }
  return Fail("the graph has no " + kind + " " + Quote(wanted) + " (its " + kind +
              "s: " + NameList(slots) + ")");
}

const char* ElementName(int element) {
  switch (element) {
    case ort::kElementFloat:
      return "float32";
    case ort::kElementUint8:
      return "uint8";
    default:
      return "another element type";
  }
}

}  // namespace

// Reads only the session's metadata and runs nothing. Names are settled first, then the input's
// type and shape, then the output's, so the error tells the first mismatch in that order.
// REQUIRES: description.io.
Result<GraphBinding> BindGraph(const ort::Api& api, ort::Session* session,
                               const model::ModelDescription& description) {
  const model::ModelIo& io = *description.io;
  auto inputs = Slots(api, session, api.SessionGetInputCount, api.SessionGetInputName,
                      api.SessionGetInputTypeInfo);
  if (!inputs) return std::unexpected(inputs.error());
  auto outputs = Slots(api, session, api.SessionGetOutputCount, api.SessionGetOutputName,
                       api.SessionGetOutputTypeInfo);
  if (!outputs) return std::unexpected(outputs.error());
  auto in = Pick(*inputs, io.input.tensor, "input");
  if (!in) return std::unexpected(in.error());
  auto out = Pick(*outputs, io.output.tensor, "output");
  if (!out) return std::unexpected(out.error());

  const int want =
      io.input.element == model::Element::kFloat32 ? ort::kElementFloat : ort::kElementUint8;
  if (!(*in)->tensor || (*in)->element != want) {
    return Fail("input " + Quote((*in)->name) + " takes " +
                ((*in)->tensor ? ElementName((*in)->element) : "no tensor") +
                ", the description says " + ElementName(want));
  }
  if (auto r = model::CheckInputShape(io.input, (*in)->name, (*in)->dims); !r) {
    return std::unexpected(r.error());
  }
  // The output must be float32 whatever the input takes, even for a graph fed with uint8.
  if (!(*out)->tensor || (*out)->element != ort::kElementFloat) {
    return Fail("output " + Quote((*out)->name) + " gives " +
                ((*out)->tensor ? ElementName((*out)->element) : "no tensor") +
                ", the description says float32");
  }
  if (auto r =
          model::CheckOutputShape(io.output, description.labels.size(), (*out)->name, (*out)->dims);
      !r) {
    return std::unexpected(r.error());
  }
  // The names are copied because the slots end with this call. The input's first dimension decides
  // the batch flag: [?,3,640,640] does not fix it at one.
  return GraphBinding{(*in)->name, (*out)->name, model::BatchFixedAtOne((*in)->dims)};
}

}  // namespace velt::engine
