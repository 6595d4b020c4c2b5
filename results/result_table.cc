// The cells of the result tables.
#include "results/result_table.h"

#include <cstdio>

#include "base/number_text.h"
#include "base/path_text.h"
#include "results/time_format.h"

namespace velt::results {

// Builds the header and rows of the run table. RunTableRecords puts the file and folder cells in
// front of what ResultCells returns, so ResultCells must keep the order that TableHeader sets from
// "time" on. Both take the class columns from the same model.
Record TableHeader(const model::ModelDescription& model, bool with_folder) {
  Record h = {"file"};
  if (with_folder) h.push_back("folder");
  h.insert(h.end(), {"time", "label", "p_animal"});
  for (const std::string& c : model.classes) h.push_back("p_" + c);
  h.push_back("error");
  return h;
}

std::string ProbabilityText(float p) { return base::FixedText(p, 4); }

Record ResultCells(const model::ModelDescription& model, const ImageResult& r) {
  Record cells;
  // Four cells besides the classes: time, label, p_animal and error.
  cells.reserve(4 + model.classes.size());
  cells.push_back(r.has_time ? FormatTime(r.time) : "");
  cells.push_back(r.label);
  if (r.probs) {
    const std::vector<float>& p = *r.probs;
    float animal = 1.0f - p[0];
    cells.push_back(ProbabilityText(animal));
    for (float v : p) cells.push_back(ProbabilityText(v));
  } else {
    cells.push_back("");
    // Empty cells stand in for the class probabilities, keeping the error cell in its column.
    cells.insert(cells.end(), model.classes.size(), "");
  }
  // The note is used only for a classified row without an error; an unclassified row's note is not
  // written.
  cells.push_back(r.error.empty() && r.probs ? r.note : r.error);
  return cells;
}

std::vector<Record> RunTableRecords(std::string_view root, const std::vector<std::string>& files,
                                    const std::vector<ImageResult>& rows,
                                    const model::ModelDescription& model) {
  std::vector<Record> table;
  table.reserve(files.size() + 1);
  table.push_back(TableHeader(model, true));
  for (size_t i = 0; i < files.size(); ++i) {
    Record rec = {base::RelativeText(root, files[i]).value_or(files[i]),
                  base::FolderText(root, files[i])};
    Record cells = ResultCells(model, rows[i]);
    rec.insert(rec.end(), cells.begin(), cells.end());
    table.push_back(std::move(rec));
  }
  return table;
}

}  // namespace velt::results
