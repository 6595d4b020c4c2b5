// What a chain makes of the classifier's scores on a detector's boxes: each
// box's species, and the picture's row of the chain's classes. Pure
// functions; safe from any thread.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "model/detections.h"
#include "model/model_description.h"

namespace velt::model {

// The label a box of the "animal" category gets when the classifier is
// unsure of it (and the label of a picture whose best animal box is such).
inline constexpr std::string_view kAnimalLabel = "animal";

// Gives box its species from the classifier's scores on it (len(labels)
// of the classifier's description; logits go through ClassifierRow's
// softmax first): the label of the highest probability but the empty
// label (the first of equal ones), which is box.species when it is at or
// above the classifier's threshold, else "animal"; box.species_confidence
// is that probability either way. Returns the classifier's table row of
// the box (ClassifierRow).
// REQUIRES: classifier.io is a classifier's; scores.size() ==
// classifier.labels.size().
std::vector<float> ClassifyBox(const ModelDescription& classifier, std::span<const float> scores,
                               Detection& box);

// The chain's row (len(chain.classes)) of a picture: the detector's row
// (DetectorRow, len(chain.score_map.classes)) with the classifier's
// reported classes between its first element and the rest, each the
// classifier's probability on the picture's most confident animal box
// (classifier_row, its ClassifyBox row, from element 1 on), or 0 when that
// box was not classified (classifier_row empty).
// REQUIRES: chain.chain.
std::vector<float> ChainRow(const ModelDescription& chain, std::span<const float> detector_row,
                            std::span<const float> classifier_row);

}  // namespace velt::model
