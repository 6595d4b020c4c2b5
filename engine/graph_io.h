// What a session's graph takes and gives, read through the runtime and held
// against the model's description. Internal to engine/. Called on the task
// that runs Load.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "engine/ort_api.h"
#include "model/model_description.h"

namespace velt::engine {

// The tensors a described model is run with.
struct GraphBinding {
  std::string input, output;
  bool batch_fixed_at_one = false;
};

// Picks the input and output of a described graph: the ones the
// description names, or the graph's only input and output. Checks their
// element types and shapes against the description. Errors: "the graph
// has no input \"x\" (its inputs: \"images\")", "the graph has 2 inputs;
// \"input\".\"tensor\" must name one of \"a\", \"b\"", the same for
// outputs, "input \"images\" takes uint8, the description says float32",
// and model::CheckInputShape's and CheckOutputShape's messages.
// REQUIRES: description.io.
Result<GraphBinding> BindGraph(const ort::Api& api, ort::Session* session,
                               const model::ModelDescription& description);

}  // namespace velt::engine
