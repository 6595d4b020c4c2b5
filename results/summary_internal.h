// The steps of ComputeSummary, for its tests: each takes the summary as the
// previous step left it.
#pragma once

#include <ostream>
#include <string_view>
#include <vector>

#include "results/summary.h"

namespace velt::results::summary_internal {

// The tallies alone: counts, folders, span and each label's frames,
// folders, first and last time and images; no events, clocks or best images.
Summary Tally(std::string_view root, const std::vector<std::string>& files,
              const std::vector<ImageResult>& results, const model::ModelDescription& model);

// Sets summary.unset_clock and returns the predicate "the folder has timed
// images and is not such a folder".
ClockTrust CheckClocks(Summary& summary, const std::vector<ImageResult>& results);

// Splits every event group into its events (summary.events) and sets the
// events of every label from them.
void CountEvents(Summary& summary, const std::vector<ImageResult>& results,
                 const ClockTrust& trusted);

// Sets the best images of every label.
void RankBestImages(Summary& summary, const std::vector<std::string>& files,
                    const std::vector<ImageResult>& results);

// The species table: header and one line per animal class in model order.
void PrintSpeciesTable(std::ostream& out, const Summary& summary);

}  // namespace velt::results::summary_internal
