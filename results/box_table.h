// The run-wide box table of a detector, beside the run table: one line per
// box kept, as the field's batch format has boxes. Functions run on one
// task and keep no state.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "model/model_description.h"
#include "results/image_result.h"
#include "results/result_table.h"

namespace velt::results {

// Where the box table of the run table at csv_path goes: "NAME.csv" gives
// "NAME_boxes.csv", any other path gets "_boxes.csv" appended.
std::string BoxTablePath(std::string_view csv_path);

// The header "file,category,confidence,x,y,width,height", then one record
// per box of each image in list order, most confident first: the image
// path relative to root (as the run table has it), the category's name, the
// confidence with three decimals, and the box's top-left corner and size
// normalised to the picture with four decimals ("%.3f", "%.4f").
//
// Two kinds of run add columns, in this order:
// - when any row is a video clip's: "frame", the number of the sampled
//   frame the box is on (empty for a picture's box);
// - when chain is true (the boxes went through a classifier): "species"
//   and "species_confidence", the classifier's label of the box and its
//   probability with three decimals (both empty for a box not classified).
// A table of pictures alone from a detector alone keeps the seven columns.
// REQUIRES: rows.size() == files.size(); model.io is a detector's.
std::vector<Record> BoxTableRecords(std::string_view root, const std::vector<std::string>& files,
                                    const std::vector<ImageResult>& rows,
                                    const model::ModelDescription& model, bool chain = false);

// Writes BoxTableRecords whole at path (WriteCsvTable). Errors are the
// file errors, unchanged.
Result<> WriteBoxTable(std::string_view path, std::string_view root,
                       const std::vector<std::string>& files, const std::vector<ImageResult>& rows,
                       const model::ModelDescription& model, bool chain = false);

// The boxes of a box table by image path (the file cell as written), in
// table order.
using BoxesByFile = std::map<std::string, std::vector<model::Detection>>;

// Parses a whole box table as BoxTableRecords writes it; name (the path as
// typed) leads every message: "NAME:LINE: WHAT". Accepted: one of the four
// headers BoxTableRecords writes, then records of as many cells in velt's
// CSV form: a category among categories, a confidence and four coordinates
// that are numbers from 0 to 1, a frame that is empty or a number of up to
// 18 digits ("frame \"x\" is not a frame number"), any species, and a
// species_confidence that is empty exactly when the species is, else a
// number from 0 to 1. The columns a table lacks leave their members as
// Detection has them by default.
Result<BoxesByFile> ParseBoxTable(std::string_view name, std::string_view text,
                                  const std::vector<std::string>& categories);

// Reads the file at path (as typed) and parses it; the file errors are
// the file layer's.
Result<BoxesByFile> ReadBoxTable(std::string_view path, const std::vector<std::string>& categories);

}  // namespace velt::results
