// The "classifier" member of a detector's description: the species
// classifier that looks at the detector's animal boxes, and how each box is
// cut from the picture for it. Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "base/json.h"

namespace velt::model {

// What "classifier" says, as written.
struct ChainMember {
  std::string model;  // "model": the classifier's graph, relative to the detector's description
  // "crop_threshold": animal boxes at or above it are classified; absent,
  // the detector's "threshold".
  std::optional<float> crop_threshold;
  // "margin": added on each side of a box before it is cut, as a fraction
  // of the box's width (left and right) and height (top and bottom).
  double margin = 0;
  // "square": the cut grows its shorter side to its longer one, about the
  // box's centre, before the classifier's own resize.
  bool square = false;
};

// Reads the member "classifier" of a description's top object (names
// match under simple case folding, the last of repeated ones counts);
// nullopt without it. Errors name the member: "\"classifier\" is a string,
// not an object", "\"classifier\".\"model\" is missing",
// "\"classifier\".\"margin\" is 2, not a number from 0 to 1",
// "\"classifier\".\"crop_threshold\" is 0, not a number above 0 up to 1",
// "\"classifier\".\"square\" is a number, not true or false".
Result<std::optional<ChainMember>> ReadChainMember(const json::Value& doc);

}  // namespace velt::model
