// The box table's records and file. Runs on one task.
#include "results/box_table.h"

#include <cstdio>

#include "base/os.h"
#include "base/path_text.h"
#include "results/run_table_writer.h"

namespace velt::results {
namespace {

std::string Fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

}  // namespace

std::string BoxTablePath(std::string_view csv_path) {
  constexpr std::string_view kCsv = ".csv";
  if (csv_path.size() > kCsv.size() && csv_path.ends_with(kCsv)) {
    csv_path.remove_suffix(kCsv.size());
  }
  return std::string(csv_path) + "_boxes.csv";
}

std::vector<Record> BoxTableRecords(std::string_view root, const std::vector<std::string>& files,
                                    const std::vector<ImageResult>& rows,
                                    const model::ModelDescription& model) {
  std::vector<Record> table = {{"file", "category", "confidence", "x", "y", "width", "height"}};
  const std::vector<std::string>& categories = model.io->output.categories;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string file = base::RelativeText(root, files[i]).value_or(files[i]);
    for (const model::Detection& d : rows[i].boxes) {
      table.push_back({file, categories[static_cast<size_t>(d.category)], Fixed(d.confidence, 3),
                       Fixed(d.x, 4), Fixed(d.y, 4), Fixed(d.w, 4), Fixed(d.h, 4)});
    }
  }
  return table;
}

Result<> WriteBoxTable(std::string_view path, std::string_view root,
                       const std::vector<std::string>& files, const std::vector<ImageResult>& rows,
                       const model::ModelDescription& model) {
  return WriteCsvTable(os::PathFromText(std::string(path)),
                       BoxTableRecords(root, files, rows, model));
}

}  // namespace velt::results
