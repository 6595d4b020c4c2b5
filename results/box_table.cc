// The box table's records and file. Runs on one task.
#include "results/box_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/number_text.h"
#include "base/os.h"
#include "base/path_text.h"
#include "results/csv_reader.h"
#include "results/run_table_writer.h"

namespace velt::results {
namespace {

const char* const kHeader[] = {"file", "category", "confidence", "x", "y", "width", "height"};

// A number from 0 to 1 as "%.3f" or "%.4f" writes one.
std::optional<double> Unit(const std::string& text) {
  // Digits and one point only, so that strtod (libc++ has no from_chars for
  // floating point) sees nothing it would read otherwise: no sign, space,
  // exponent, hexadecimal or "inf".
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos ||
      text.find('.') != text.rfind('.')) {
    return std::nullopt;
  }
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !(v >= 0 && v <= 1)) return std::nullopt;
  return v;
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
      table.push_back({file, categories[static_cast<size_t>(d.category)],
                       base::FixedText(d.confidence, 3), base::FixedText(d.x, 4),
                       base::FixedText(d.y, 4), base::FixedText(d.w, 4), base::FixedText(d.h, 4)});
    }
  }
  return table;
}

Result<BoxesByFile> ParseBoxTable(std::string_view name, std::string_view text,
                                  const std::vector<std::string>& categories) {
  CsvSplitter split(text);
  auto fail = [&](int64_t line, const std::string& what) {
    return Fail(std::string(name) + ":" + std::to_string(line) + ": " + what);
  };
  if (split.AtEnd()) return Fail(std::string(name) + ": empty, not a velt box table");
  auto header = split.Next();
  if (!header) return fail(1, header.error().message);
  bool header_ok = header->size() == std::size(kHeader);
  for (size_t k = 0; header_ok && k < header->size(); ++k)
    header_ok = (*header)[k].text == kHeader[k];
  if (!header_ok) return fail(1, "not the header of a velt box table");
  BoxesByFile boxes;
  while (!split.AtEnd()) {
    const int64_t line = split.line();
    auto record = split.Next();
    if (!record) return fail(line, record.error().message);
    if (record->size() != std::size(kHeader)) {
      return fail(line, std::to_string(record->size()) + " cells, the header has 7");
    }
    const std::vector<Cell>& c = *record;
    auto found = std::find(categories.begin(), categories.end(), c[1].text);
    if (found == categories.end())
      return fail(line, "category " + Quote(c[1].text) + " is not the model's");
    model::Detection d;
    d.category = static_cast<int>(found - categories.begin());
    std::optional<double> v[5];
    for (int k = 0; k < 5; ++k) {
      v[k] = Unit(c[2 + k].text);
      if (!v[k])
        return fail(line, std::string(kHeader[2 + k]) + " " + Quote(c[2 + k].text) +
                              " is not a number from 0 to 1");
    }
    d.confidence = static_cast<float>(*v[0]);
    d.x = *v[1];
    d.y = *v[2];
    d.w = *v[3];
    d.h = *v[4];
    boxes[c[0].text].push_back(d);
  }
  return boxes;
}

Result<BoxesByFile> ReadBoxTable(std::string_view path,
                                 const std::vector<std::string>& categories) {
  // As large as the largest run table read (kMaxRunTableBytes).
  constexpr uint64_t kMaxBoxTableBytes = uint64_t{1} << 31;
  auto text = os::ReadFile(os::PathFromText(std::string(path)), kMaxBoxTableBytes);
  if (!text) return std::unexpected(text.error());
  return ParseBoxTable(path, *text, categories);
}

Result<> WriteBoxTable(std::string_view path, std::string_view root,
                       const std::vector<std::string>& files, const std::vector<ImageResult>& rows,
                       const model::ModelDescription& model) {
  return WriteCsvTable(os::PathFromText(std::string(path)),
                       BoxTableRecords(root, files, rows, model));
}

}  // namespace velt::results
