// The frame table of -frames: one line per sampled frame of every clip of
// a run, with the frame's own probabilities, so that a clip's result can be
// followed frame by frame. Functions run on one task and keep no state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "model/model_description.h"
#include "results/image_result.h"
#include "results/result_table.h"

namespace velt::results {

// The header "file,frame,time,p_animal", then "p_" + each class, then one
// record per classified sampled frame of each clip (ImageResult::
// clip_frames), clips in list order and their frames in order: the clip's
// path relative
// to root (as the run table has it), the frame's number, its time in the
// clip in seconds with three decimals, and its p_animal and class
// probabilities as the run table writes them (ProbabilityText). Pictures,
// and clips whose frames were not classified, have no records.
// REQUIRES: rows.size() == files.size().
std::vector<Record> FrameTableRecords(std::string_view root, const std::vector<std::string>& files,
                                      const std::vector<ImageResult>& rows,
                                      const model::ModelDescription& model);

// Writes FrameTableRecords at path as the run table is written
// (WriteTableAt). Errors are the file errors, unchanged.
Result<> WriteFrameTable(std::string_view path, std::string_view root,
                         const std::vector<std::string>& files,
                         const std::vector<ImageResult>& rows,
                         const model::ModelDescription& model);

}  // namespace velt::results
