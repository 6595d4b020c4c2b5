// The cells of the result tables that a run writes and other programs read
// back: the cells of one image, the header and the run-wide table's
// records, and the text of a probability. Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/model_description.h"
#include "results/image_result.h"

namespace velt::results {

using Record = std::vector<std::string>;

// The cells both tables share, 4 + len(classes) of them: time
// ("YYYY-MM-DD hh:mm:ss" or empty), label, p_animal (1 - p[0] in single
// precision), one probability per class, error (the note of a classified
// result). Probabilities have four decimals, rounded from the
// exact float value; all are empty without p.
Record ResultCells(const model::ModelDescription& model, const ImageResult& r);

// The run-wide table: its header, then one record per image: the image path
// relative to root, its folder ("." for root itself), then ResultCells().
// REQUIRES: rows.size() == files.size().
std::vector<Record> RunTableRecords(std::string_view root, const std::vector<std::string>& files,
                                    const std::vector<ImageResult>& rows,
                                    const model::ModelDescription& model);

// The header of a table: "file", with with_folder "folder", then "time",
// "label", "p_animal", "p_" + each class, "error".
Record TableHeader(const model::ModelDescription& model, bool with_folder);

// A probability as text: fixed point, four decimals, rounded from the
// exact float value with ties to even ("%.4f" of it).
std::string ProbabilityText(float p);

}  // namespace velt::results
