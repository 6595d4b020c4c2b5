// The run-wide and per-folder result tables.
#include "velt/out.h"

#include <cstdio>
#include <map>
#include <system_error>

#include "base/durable_file.h"
#include "base/os.h"
#include "base/path_text.h"
#include "results/csv.h"
#include "results/time_format.h"

namespace velt {
namespace fs = std::filesystem;
namespace {

// Writes every record and flushes; the file stays open.
Result<> WriteAll(os::File& file, const std::vector<Record>& table) {
  CsvWriter w(file);
  for (const Record& rec : table) {
    Result<> r = w.Write(rec);
    if (!r) return r;
  }
  return w.Flush();
}

}  // namespace

Result<> WriteRunTable(std::string_view path, std::string_view root, const std::vector<std::string>& files,
               const engine::Model& model, const std::vector<ImageResult>& rows) {
  Result<os::File> file = os::CreateFile(os::PathFromText(path), false, 0666);
  if (!file) return std::unexpected(file.error());
  Result<> r = WriteAll(*file, RunTableRecords(root, files, rows, model));
  if (!r) {
    (void)file->Close();
    return r;
  }
  return file->Close();
}

Result<> WriteCsvTable(const fs::path& path, const std::vector<Record>& table) {
  std::string bytes;
  for (const Record& rec : table) AppendCsvRecord(bytes, rec);
  return ReplaceFileKeepingMode(path, bytes);
}

Result<int64_t> WriteFolderTables(const std::vector<std::string>& files, const std::vector<ImageResult>& rows,
                           const engine::Model& model, std::string_view date) {
  std::map<std::string, std::vector<size_t>> groups;
  for (size_t i = 0; i < files.size(); ++i) {
    groups[os::PathText(os::PathFromText(files[i]).parent_path())].push_back(i);
  }
  const std::string name = PredsFileName(model, date);
  for (const auto& [folder, indexes] : groups) {
    std::vector<Record> table = {TableHeader(model, false)};
    for (size_t i : indexes) {
      Record rec = {os::PathText(os::PathFromText(files[i]).filename())};
      Record cells = ResultCells(model, rows[i]);
      rec.insert(rec.end(), cells.begin(), cells.end());
      table.push_back(std::move(rec));
    }
    Result<> r = WriteCsvTable(os::PathFromText(folder) / os::PathFromText(name), table);
    if (!r) return std::unexpected(r.error());
  }
  return static_cast<int64_t>(groups.size());
}

std::string FilterName(const engine::Model& model) { return "velt-" + model.version; }

std::string PredsFileName(const engine::Model& model, std::string_view date) {
  std::string name = "preds_" + FilterName(model) + "_" + std::string(date) + ".csv";
  for (char& c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) c = '_';
  }
  return name;
}

}  // namespace velt
