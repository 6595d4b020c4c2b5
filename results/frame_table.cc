// The frame table's records and file. Runs on one task.
#include "results/frame_table.h"

#include "base/number_text.h"
#include "base/path_text.h"
#include "results/run_table_writer.h"

namespace velt::results {

// Flattens the classified frames of a run's clips into one table and writes it. FrameTableRecords
// lays out the header from the model's classes, then walks the files and, within each, its frames;
// WriteFrameTable hands the finished table to WriteTableAt. Each frame's probs must hold one value
// per class in the model's order, since they are appended by position under the header's "p_"
// columns. A row without clip_frames is skipped, and p_animal is derived from probs[0]: 0.25 gives
// 0.75.
std::vector<Record> FrameTableRecords(std::string_view root, const std::vector<std::string>& files,
                                      const std::vector<ImageResult>& rows,
                                      const model::ModelDescription& model) {
  Record header = {"file", "frame", "time", "p_animal"};
  for (const std::string& c : model.classes) header.push_back("p_" + c);
  std::vector<Record> table = {std::move(header)};
  for (size_t i = 0; i < files.size(); ++i) {
    if (rows[i].clip_frames.empty()) continue;
    const std::string file = base::RelativeText(root, files[i]).value_or(files[i]);
    for (const ClipFrameResult& f : rows[i].clip_frames) {
      Record rec = {file, std::to_string(f.number), base::FixedText(f.time, 3),
                    ProbabilityText(1.0f - f.probs[0])};
      for (float v : f.probs) rec.push_back(ProbabilityText(v));
      table.push_back(std::move(rec));
    }
  }
  return table;
}

Result<> WriteFrameTable(std::string_view path, std::string_view root,
                         const std::vector<std::string>& files,
                         const std::vector<ImageResult>& rows,
                         const model::ModelDescription& model) {
  return WriteTableAt(path, FrameTableRecords(root, files, rows, model));
}

}  // namespace velt::results
