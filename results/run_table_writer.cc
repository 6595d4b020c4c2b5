// The run-wide and per-folder result tables.
#include "results/run_table_writer.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <system_error>

#include "base/durable_file.h"
#include "base/os.h"
#include "base/path_text.h"
#include "results/csv.h"
#include "results/time_format.h"

namespace velt::results {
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
  Result<os::File> file = os::CreateFile(path, {.mode = 0666});
  if (!file) return std::unexpected(file.error());
  if (Result<> r = file->Write(bytes); !r) {
    (void)file->Close();
    return r;
  }
  return file->Close();
}

// The 32-bit FNV-1a hash of text, as eight lowercase hexadecimal digits.
std::string ShortHash(std::string_view text) {
  uint32_t h = 2166136261u;
  for (char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(h));
  return buf;
}

// text cut to at most n bytes, never inside a UTF-8 sequence.
std::string_view CutAtCharacter(std::string_view text, size_t n) {
  if (text.size() <= n) return text;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

}  // namespace

Result<> WriteRunTable(std::string_view path, std::string_view root,
                       const std::vector<std::string>& files, const model::ModelDescription& model,
                       const std::vector<ImageResult>& rows) {
  return WriteTableAt(path, RunTableRecords(root, files, rows, model));
}

Result<> WriteTableAt(std::string_view path, const std::vector<Record>& table) {
  const fs::path p = os::PathFromText(path);
  const std::string bytes = TableBytes(table);
  if (IsStream(p)) return WriteInPlace(p, bytes);
  return base::ReplaceFileKeepingMode(p, bytes);
}

Result<> WriteCsvTable(const fs::path& path, const std::vector<Record>& table) {
  return base::ReplaceFileKeepingMode(path, TableBytes(table));
}

FolderTableCounts WriteFolderTables(const std::vector<std::string>& files,
                                    const std::vector<ImageResult>& rows,
                                    const model::ModelDescription& model, std::string_view date,
                                    std::FILE* messages) {
  std::map<std::string, std::vector<size_t>> groups;
  for (size_t i = 0; i < files.size(); ++i) {
    groups[os::PathText(os::PathFromText(files[i]).parent_path())].push_back(i);
  }
  const std::string name = PredsFileName(model, date);
  FolderTableCounts counts;
  for (const auto& [folder, indexes] : groups) {
    std::vector<Record> table = {TableHeader(model, false)};
    for (size_t i : indexes) {
      Record rec = {os::PathText(os::PathFromText(files[i]).filename())};
      Record cells = ResultCells(model, rows[i]);
      rec.insert(rec.end(), cells.begin(), cells.end());
      table.push_back(std::move(rec));
    }
    const fs::path path = os::PathFromText(folder) / os::PathFromText(name);
    if (Result<> r = WriteCsvTable(path, table); !r) {
      const std::string line = "velt: preds CSV not written: " +
                               PrintableName(os::PathText(path) + " " + r.error().message) + "\n";
      std::fwrite(line.data(), 1, line.size(), messages);
      std::fflush(messages);
      ++counts.failed;
      continue;
    }
    ++counts.written;
  }
  return counts;
}

std::string FilterName(const model::ModelDescription& model) { return "velt-" + model.version; }

std::string PredsFileName(const model::ModelDescription& model, std::string_view date) {
  const std::string filter = FilterName(model);
  const std::string tail = "_" + std::string(date) + ".csv";
  std::string name = "preds_" + filter + tail;
  if (name.size() > base::kMaxDurableNameBytes) {
    const std::string mark = "~" + ShortHash(filter);
    const size_t fixed = std::string_view("preds_").size() + mark.size() + tail.size();
    const size_t room = fixed < base::kMaxDurableNameBytes ? base::kMaxDurableNameBytes - fixed : 0;
    name = "preds_" + std::string(CutAtCharacter(filter, room)) + mark + tail;
  }
  for (char& c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) c = '_';
  }
  return name;
}

}  // namespace velt::results
