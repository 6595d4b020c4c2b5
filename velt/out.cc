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

// A whole table in its CSV form.
std::string TableBytes(const std::vector<Record>& table) {
  std::string bytes;
  for (const Record& rec : table) AppendCsvRecord(bytes, rec);
  return bytes;
}

// Whether path leads (through links) to something that exists and is not a
// regular file: a device, a pipe, a socket or a folder. Such a target is
// written in place; a query that fails for another reason than a missing
// file counts too, so that opening it reports the reason.
bool IsStream(const fs::path& path) {
  std::error_code ec;
  const fs::file_type type = fs::status(path, ec).type();
  return type != fs::file_type::regular && type != fs::file_type::not_found;
}

// Opens path without replacing it and writes bytes to it.
Result<> WriteInPlace(const fs::path& path, std::string_view bytes) {
  Result<os::File> file = os::CreateFile(path, /*exclusive=*/false, 0666);
  if (!file) return std::unexpected(file.error());
  if (Result<> r = file->Write(bytes); !r) {
    (void)file->Close();
    return r;
  }
  return file->Close();
}

}  // namespace

Result<> WriteRunTable(std::string_view path, std::string_view root, const std::vector<std::string>& files,
               const engine::Model& model, const std::vector<ImageResult>& rows) {
  const fs::path p = os::PathFromText(path);
  const std::string bytes = TableBytes(RunTableRecords(root, files, rows, model));
  if (IsStream(p)) return WriteInPlace(p, bytes);
  return ReplaceFileKeepingMode(p, bytes);
}

Result<> WriteCsvTable(const fs::path& path, const std::vector<Record>& table) {
  return ReplaceFileKeepingMode(path, TableBytes(table));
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
