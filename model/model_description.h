// The model description: the JSON file beside a model graph that names the
// model, its class labels and its decision threshold. Pure functions; safe
// from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "model/model_io.h"

namespace velt::model {

// A description as read: what the programs need to know of a model besides
// its graph. A plain value; results/ reads it without the engine.
struct ModelDescription {
  std::string version;               // "name": the model's version name; may be empty
  std::vector<std::string> members;  // "members"
  std::vector<std::string>
      classes;          // "rep": class labels in the graph's column order, "empty" first
  float threshold = 0;  // "threshold": greater than zero once read
  // "input", "output", "empty", "columns": what the graph takes and gives;
  // absent, the graph takes the red and green frame and gives "p_animal"
  // and "rep".
  std::optional<ModelIo> io;
  // With io: the labels of "rep" as the file gives them (classes then holds
  // the run table's classes, MapScores' classes) and how scores map to
  // classes.
  std::vector<std::string> labels;
  ScoreMap score_map;
};

// The description's path for a model path: a final ".onnx" (lower case) is
// dropped, then ".json" is appended ("velt.onnx" -> "velt.json",
// "model.ONNX" -> "model.ONNX.json", "model" -> "model.json").
std::string DescriptionPath(std::string_view model_path);

// Reads the description at path (UTF-8 text). Member names match the four
// keys under simple case folding; other members are skipped; of repeated
// members the last one counts; null leaves "name" and "threshold" alone and
// empties a list. Errors, all beginning "model description: ": the file
// cannot be read; the JSON is invalid or a value has the wrong type or does
// not fit a 32-bit float (the first such value in document order); or
// "needs rep (\"empty\" first) and a threshold" when "rep" has fewer than two
// labels, its first is not exactly "empty", or the threshold is not above 0.
// With "input" or "output" (see model::ReadModelIo, whose errors follow
// "model description: "), a classifier's "rep" needs two labels and its
// empty label among them, anywhere ("needs rep and a threshold"
// otherwise), and a detector needs no "rep" but a threshold ("needs a
// threshold"); classes is then the table's classes (see MapScores).
Result<ModelDescription> ReadModelDescription(const std::string& path);

}  // namespace velt::model
