// The run-wide and per-folder result tables.
#include "velt/out.h"

#include <cstdio>
#include <map>
#include <system_error>

#include "base/os.h"
#include "base/path_text.h"
#include "velt/csv.h"
#include "velt/timefmt.h"

namespace velt {
namespace fs = std::filesystem;
namespace {

Record header(const engine::Model& model, bool withFolder) {
  Record h = {"file"};
  if (withFolder) h.push_back("folder");
  h.insert(h.end(), {"time", "label", "p_animal"});
  for (const std::string& c : model.classes) h.push_back("p_" + c);
  h.push_back("error");
  return h;
}

// Writes every record and flushes; the file stays open.
Result<> writeAll(os::File& file, const std::vector<Record>& table) {
  CsvWriter w(file);
  for (const Record& rec : table) {
    Result<> r = w.Write(rec);
    if (!r) return r;
  }
  return w.Flush();
}

}  // namespace

std::string probText(float p) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(p));
  return buf;
}

Record record(const engine::Model& model, const row& r) {
  Record cells;
  cells.reserve(4 + model.classes.size());
  cells.push_back(r.hasT ? FormatTime(r.t) : "");
  cells.push_back(r.label);
  if (r.p) {
    const std::vector<float>& p = *r.p;
    float animal = 1.0f - p[0];
    cells.push_back(probText(animal));
    for (float v : p) cells.push_back(probText(v));
  } else {
    cells.push_back("");
    cells.insert(cells.end(), model.classes.size(), "");
  }
  cells.push_back(r.err);
  return cells;
}

std::vector<Record> records(std::string_view root, const std::vector<std::string>& files,
                            const std::vector<row>& rows, const engine::Model& model) {
  std::vector<Record> table;
  table.reserve(files.size() + 1);
  table.push_back(header(model, true));
  for (size_t i = 0; i < files.size(); ++i) {
    Record rec = {RelativeText(root, files[i]).value_or(files[i]), FolderText(root, files[i])};
    Record cells = record(model, rows[i]);
    rec.insert(rec.end(), cells.begin(), cells.end());
    table.push_back(std::move(rec));
  }
  return table;
}

Result<> write(std::string_view path, std::string_view root, const std::vector<std::string>& files,
               const engine::Model& model, const std::vector<row>& rows) {
  Result<os::File> file = os::CreateFile(os::PathFromText(path), false, 0666);
  if (!file) return std::unexpected(file.error());
  Result<> r = writeAll(*file, records(root, files, rows, model));
  if (!r) {
    (void)file->Close();
    return r;
  }
  return file->Close();
}

Result<> writeCSV(const fs::path& path, const std::vector<Record>& table) {
  fs::path tmp = path;
  tmp += ".tmp";
  std::error_code ignored;
  Result<os::File> file = os::CreateFile(tmp, false, 0666);
  if (!file) return std::unexpected(file.error());
  Result<> r = writeAll(*file, table);
  if (!r) {
    (void)file->Close();
    fs::remove(tmp, ignored);
    return r;
  }
  r = file->Close();
  if (!r) {
    fs::remove(tmp, ignored);
    return r;
  }
  return os::ReplaceFile(tmp, path);
}

Result<int64_t> writePreds(const std::vector<std::string>& files, const std::vector<row>& rows,
                           const engine::Model& model, std::string_view date) {
  std::map<std::string, std::vector<size_t>> groups;
  for (size_t i = 0; i < files.size(); ++i) {
    groups[os::PathText(os::PathFromText(files[i]).parent_path())].push_back(i);
  }
  const std::string name = predsFileName(model, date);
  for (const auto& [folder, indexes] : groups) {
    std::vector<Record> table = {header(model, false)};
    for (size_t i : indexes) {
      Record rec = {os::PathText(os::PathFromText(files[i]).filename())};
      Record cells = record(model, rows[i]);
      rec.insert(rec.end(), cells.begin(), cells.end());
      table.push_back(std::move(rec));
    }
    Result<> r = writeCSV(os::PathFromText(folder) / os::PathFromText(name), table);
    if (!r) return std::unexpected(r.error());
  }
  return static_cast<int64_t>(groups.size());
}

std::string filterName(const engine::Model& model) { return "velt-" + model.version; }

std::string predsFileName(const engine::Model& model, std::string_view date) {
  std::string name = "preds_" + filterName(model) + "_" + std::string(date) + ".csv";
  for (char& c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) c = '_';
  }
  return name;
}

}  // namespace velt
