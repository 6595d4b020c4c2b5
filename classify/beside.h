// The files a run writes beside the images: the prediction table of every
// folder and the annotation file (".data") beside every classified image.
// Called on one task; keeps no state.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "engine/engine.h"
#include "datafile/data_file.h"
#include "results/image_result.h"

namespace velt::classify {

// What WriteDataFiles did, one count per outcome.
struct DataCounts {
  int64_t created = 0;      // new files
  int64_t added_to = 0;     // existing files that got the segment
  int64_t already_had = 0;  // existing files that held a label with the filter name
  int64_t failed = 0;       // files left as they were, each with a line on messages
};

// Writes the prediction tables (WriteFolderTables, dated with start's local day as
// YYYY-MM-DD), then the annotation files (WriteDataFiles), then the line
// "beside the images: preds CSV in F folders; .data new N, added to A,
// already had FILTER H, failed X\n" on messages, F counting the tables
// written. Failures of single tables and annotation files are not errors:
// each has its line on messages, and the writing goes on.
// REQUIRES: images.size() == files.size().
Result<> WriteBeside(const std::vector<std::string>& files,
                     const std::vector<results::ImageResult>& images,
                     const model::ModelDescription& model,
                     std::chrono::system_clock::time_point start, std::FILE* messages = stderr);

// Gives every classified image (a result with probs) the segment [0, w, 0, h]
// labelled DataLabel() in the file "IMAGE.data" (for a detector's image with
// boxes at or above the threshold, one segment per such box instead:
// StartTime and EndTime its left and right edges, FreqLow and FreqHigh its
// top and bottom edges, in pixels from the top-left corner to a hundredth
// of a pixel, Species its
// category and Certainty its confidence as DataLabel rounds it, or in a
// chain the box's species and the classifier's probability where the
// classifier gave it one other than "animal", in order of
// their left edges): a missing file is created
// with the metadata {"Height":h,"Media":"image","Operator":"velt","Width":w}
// (for a video clip "Media":"video" and "Duration" its length in seconds,
// and its whole-frame label names the best frame as "Frame");
// an existing one that holds no label of FilterName(model) in any segment
// gets the segments added after those starting at the same place or
// earlier and before those starting later, and is otherwise left alone; a rewritten file keeps
// its permission bits (a new one gets 0644). Anything under the name that
// is not a regular file (a link, even a dangling one, a FIFO, a device, a
// folder) is never read nor replaced: it fails with "read PATH: not a
// regular file". A file that fails the strict read, or whose first element
// is not a metadata object (rewriting would replace it with an empty
// object), is never rewritten. Each failure (look-up, read, write) prints "velt: .data not
// written: PATH MESSAGE\n" on messages and the next image follows; the
// lines come in list order. Images without p count nowhere.
// The files are written in batches of at most 64 images that follow one
// another in one folder: each batch's files are staged (StagedFile, on a
// few threads at once), renamed in list order, and the folder is flushed
// once, so that a killed run leaves every annotation file whole, old or
// new, at about one flush per file. When messages is a terminal the line
// "writing .data files: N/TOTAL" (TOTAL the classified images) counts the
// files done, redrawn after every 20th and the last, and is erased at the
// end; on any other stream nothing but the failure lines is written.
// Before anything is written, the temporary files that killed runs left
// for these annotation files ("." + NAME + ".tmp" + digits beside NAME) are
// removed from each folder, silently, when they are regular files last
// changed more than 2 seconds before start (the run's start; FAT's clock
// steps are 2 seconds), so that the files another run is writing at the
// same time stay.
// REQUIRES: images.size() == files.size().
DataCounts WriteDataFiles(const std::vector<std::string>& files,
                          const std::vector<results::ImageResult>& images,
                          const model::ModelDescription& model,
                          std::chrono::system_clock::time_point start,
                          std::FILE* messages = stderr);

// The label of a classified image: Species = r.label, Filter = filter, and
// Certainty = 100 * p[k] (the float widened to double; k the first class
// equal to r.label, 0 when none is) rounded half away from zero, at least 1.
// REQUIRES: r.probs holds one value per class of model.
datafile::Label DataLabel(const model::ModelDescription& model, std::string_view filter,
                          const results::ImageResult& r);

}  // namespace velt::classify
