// The species of boxes and the chain's rows. Pure; thread-safe.
#include "model/chain_rows.h"

#include <cmath>

namespace velt::model {

std::vector<float> ClassifyBox(const ModelDescription& classifier, std::span<const float> scores,
                               Detection& box) {
  const std::vector<float> probs = LabelProbabilities(*classifier.io, scores);
  int best = -1;
  for (size_t i = 0; i < probs.size(); ++i) {
    // The empty label never competes, even when it scores highest: with empty 0.7, fox 0.2 and owl
    // 0.1, fox wins at 0.2, and a threshold of 0.5 then leaves the box "animal" with confidence
    // 0.2.
    if (classifier.labels[i] == classifier.io->empty_label) continue;
    if (best < 0 || probs[i] > probs[static_cast<size_t>(best)]) best = static_cast<int>(i);
  }
  // Set before the test on best, so these values stand when no label but the empty one exists.
  box.species = std::string(kAnimalLabel);
  box.species_confidence = 0;
  if (best >= 0) {
    const float p = probs[static_cast<size_t>(best)];
    box.species_confidence = p;
    if (p >= classifier.threshold) box.species = classifier.labels[static_cast<size_t>(best)];
  }
  return ClassifierRow(*classifier.io, classifier.score_map, scores);
}

std::vector<float> ChainRow(const ModelDescription& chain, std::span<const float> detector_row,
                            std::span<const float> classifier_row) {
  const size_t species = chain.chain->species_columns;
  std::vector<float> row;
  row.reserve(detector_row.size() + species);
  row.push_back(detector_row[0]);
  // Detector row {0.3, 0.8} and classifier row {0.1, 0.6, 0.4} give {0.3, 0.6, 0.4, 0.8}, the
  // order in which ReadDescription builds the chain's classes.
  for (size_t k = 1; k <= species; ++k) {
    row.push_back(k < classifier_row.size() ? classifier_row[k] : 0.0f);
  }
  row.insert(row.end(), detector_row.begin() + 1, detector_row.end());
  return row;
}

}  // namespace velt::model
