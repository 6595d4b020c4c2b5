// The model description: the JSON file beside a model graph that names the
// model, its class labels and its decision threshold. Pure functions; safe
// from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velt::engine {

// A description as read.
struct meta {
  std::string Name;                  // "name": the model's version name
  std::vector<std::string> Members;  // "members"
  std::vector<std::string> Rep;      // "rep": class labels in the graph's column order
  float Threshold = 0;               // "threshold"
};

// The description's path for a model path: a final ".onnx" (lower case) is
// dropped, then ".json" is appended ("velt.onnx" -> "velt.json",
// "model.ONNX" -> "model.ONNX.json", "model" -> "model.json").
std::string descriptionPath(std::string_view modelPath);

// Reads the description at path (UTF-8 text). Member names match the four
// keys under simple case folding; other members are skipped; of repeated
// members the last one counts; null leaves "name" and "threshold" alone and
// empties a list. Errors, all beginning "model description: ": the file
// cannot be read; the JSON is invalid or a value has the wrong type or does
// not fit a 32-bit float (the first such value in document order); or
// "needs rep (\"empty\" first) and a threshold" when "rep" has fewer than two
// labels, its first is not exactly "empty", or the threshold is not above 0.
Result<meta> readMeta(const std::string& path);

}  // namespace velt::engine
