// The model description: the JSON file beside a model graph that names the
// model, its class labels and its decision threshold. Pure functions; safe
// from any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "model/model_io.h"

namespace velt::model {

struct ModelDescription;

// A detector's species classifier, from its "classifier" member (see
// model/chain_member.h): the classifier looks at the animal boxes at or
// above crop_threshold, each cut from the picture with margin and, when
// square, grown to a square.
struct Chain {
  std::string model_path;  // the classifier's graph, resolved against the detector's folder
  float crop_threshold = 0;
  double margin = 0;
  bool square = false;
  std::shared_ptr<const ModelDescription> classifier;  // its own description, as read
  // The run table's classes of a chain are "empty", the classifier's
  // reported classes (its classes after "empty"), then the detector's own
  // (score_map.classes after "empty"): species_columns counts the second.
  size_t species_columns = 0;
};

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
  // A detector's "classifier": classes then holds the chain's classes,
  // score_map.classes the detector's own.
  std::optional<Chain> chain;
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
//
// A detector's "classifier" names its species classifier's graph,
// relative to the folder of the description at path (or absolute); that
// graph's description is read at once (it must describe a classifier with
// "input" and "output", and have no "classifier" of its own). Errors:
// "model description: \"classifier\" is for detectors", the member's
// (model::ReadChainMember), and "model description: \"classifier\".\"model\"
// \"species.onnx\": " followed by the classifier description's error without
// its own "model description: ", or by "is a detector, not a classifier",
// "needs \"input\" and \"output\"", or "its class \"vehicle\" is a column of
// the detector's too (leave it out of the classifier's \"columns\")" (the same
// for "animal", whose column p_animal is the detector's).
Result<ModelDescription> ReadModelDescription(const std::string& path);

}  // namespace velt::model
