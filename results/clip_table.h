// The run-wide clip table, beside the run table of a run that read video
// clips: one line per clip with what the run table's columns cannot hold
// (length, rate, the sampled frames and their p_animal), so that the
// companions need no video decoder to place a clip's results. Functions
// run on one task and keep no state.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "results/image_result.h"
#include "results/result_table.h"

namespace velt::results {

// Where the clip table of the run table at csv_path goes: "NAME.csv" gives
// "NAME_clips.csv", any other path gets "_clips.csv" appended.
std::string ClipTablePath(std::string_view csv_path);

// True when any row is a video clip's, so that the run has a clip table.
bool HasClips(const std::vector<ImageResult>& rows);

// The header "file,duration,frame_rate,best_frame,capped,damaged,frames,
// frame_p_animal", then one record per clip in list order (pictures have
// none): the path relative to root (as the run table has it), the length
// in seconds and the average frames a second with three decimals ("0.000"
// when the container gives none), the best frame's number (empty when no
// frame was classified), "yes" or "no", the count of damaged packets, the
// sampled frames' numbers separated by spaces, and their p_animal with
// three decimals, in the same order (empty when they were not classified).
// REQUIRES: rows.size() == files.size().
std::vector<Record> ClipTableRecords(std::string_view root, const std::vector<std::string>& files,
                                     const std::vector<ImageResult>& rows);

// Writes ClipTableRecords whole at path (WriteCsvTable). Errors are the
// file errors, unchanged.
Result<> WriteClipTable(std::string_view path, std::string_view root,
                        const std::vector<std::string>& files,
                        const std::vector<ImageResult>& rows);

// The clips of a clip table by path (the file cell as written).
using ClipsByFile = std::map<std::string, ClipResult>;

// Parses a whole clip table as ClipTableRecords writes it; name (the path
// as typed) leads every message: "NAME:LINE: WHAT". Accepted: the header,
// then records of 8 cells: duration and frame_rate numbers of at least 0,
// best_frame empty or a frame number, capped "yes" or "no", damaged a
// count, frames numbers separated by single spaces, and frame_p_animal
// empty or as many numbers from 0 to 1. A file named twice is refused.
Result<ClipsByFile> ParseClipTable(std::string_view name, std::string_view text);

// Reads the file at path (as typed) and parses it; the file errors are
// the file layer's.
Result<ClipsByFile> ReadClipTable(std::string_view path);

}  // namespace velt::results
