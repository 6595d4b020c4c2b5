// The label rule: which class an image's probabilities name at a threshold,
// so that any program can label (or relabel) a result. Pure; thread-safe.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "model/detections.h"

namespace velt::results {

// "empty" (classes[0]) when threshold > 1 - p[0], else the most probable
// class of p[1...], in float32: the first of equal values wins, and a later
// value replaces the best only when it compares greater. So a NaN in p[1]
// is never replaced, while a NaN in p[2...] never wins; a NaN in p[0] gives
// an animal (the comparison is false).
// REQUIRES: p.size() == classes.size() >= 2.
const std::string& LabelFor(const std::vector<float>& p, float threshold,
                            const std::vector<std::string>& classes);

// The label of a detector's row (model::DetectorRow): "animal" when
// threshold <= 1 - p[0] by the rule above; otherwise the class of the most
// confident other box at or above the threshold (the first of equal ones,
// "person", "vehicle", ...); otherwise classes[0], "empty".
// REQUIRES: p.size() == classes.size() >= 1.
std::string LabelForBoxes(const std::vector<float>& p, float threshold,
                          const std::vector<std::string>& classes);

// The label of a chain's picture from its detector's label (LabelForBoxes
// on the detector's own row): a detector's "animal" becomes the species of
// the picture's most confident animal box (boxes most confident first;
// animal the category index of "animal"), which is "animal" itself when
// the classifier was unsure of it, and stays "animal" when that box was not
// classified (its species empty); any other label stays.
std::string LabelForChain(std::string detector_label, std::span<const model::Detection> boxes,
                          int animal);

}  // namespace velt::results
