// The prediction tables and annotation files beside the images. Single task.
#include "velt/beside.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "base/durable_file.h"
#include "base/json.h"
#include "base/os.h"
#include "velt/out.h"
#include "results/time_format.h"

namespace velt {
namespace {

namespace fs = std::filesystem;
using datafile::DataFile;
using datafile::Segment;

// The segment that covers the whole image, carrying its label.
Segment WholeImage(const ImageResult& r, datafile::Label label) {
  Segment s;
  s.start_time = 0;
  s.end_time = static_cast<double>(r.width);
  s.freq_low = 0;
  s.freq_high = static_cast<double>(r.height);
  s.labels.push_back(std::move(label));
  return s;
}

DataFile NewFile(const ImageResult& r, Segment s) {
  DataFile f;
  f.meta.operator_name = "velt";
  f.meta.extra["Media"] = json::Value::String("image");
  f.meta.extra["Width"] = json::Value::Integer(r.width);
  f.meta.extra["Height"] = json::Value::Integer(r.height);
  f.segments.push_back(std::move(s));
  return f;
}

// Why the reader could take no metadata from the file's bytes: its first
// element is no object, or an object holding a number beyond the range of
// a double.
std::string MetaProblem(std::string_view bytes) {
  Result<json::Value> tree = json::Parse(bytes);
  if (tree && tree->kind == json::Value::Kind::kArray && !tree->items.empty() &&
      tree->items[0].kind == json::Value::Kind::kObject) {
    Result<> numbers = json::CheckNumbers(tree->items[0]);
    if (!numbers) return "metadata object cannot be read: " + numbers.error().message;
  }
  return "first element is not a metadata object";
}

// Writes one whole line, bytes as they are.
void Emit(const std::string& line, std::FILE* messages) {
  std::fwrite(line.data(), 1, line.size(), messages);
  std::fflush(messages);
}

enum class Outcome { kCreated, kAddedTo, kAlreadyHad };

// Whether a look-up without following links found nothing under the name
// (the platforms tell it by the type or by the error).
bool Missing(fs::file_type type, const std::error_code& ec) {
  return type == fs::file_type::not_found || ec == std::errc::no_such_file_or_directory ||
         ec == std::errc::not_a_directory;
}

// Creates or updates the annotation file at path for one image.
Result<Outcome> Update(const fs::path& path, const std::string& filter, Segment s,
                       const ImageResult& r) {
  std::error_code ec;
  const fs::file_type type = os::EntryType(path, ec);
  if (Missing(type, ec)) {
    Result<> w = NewFile(r, std::move(s)).Write(path);
    if (!w) return std::unexpected(w.error());
    return Outcome::kCreated;
  }
  if (ec) return Fail("stat " + os::PathText(path) + ": " + ec.message());
  // A link is never read through nor replaced, and a FIFO, a device or a
  // folder is nothing velt can read.
  if (type != fs::file_type::regular) return Fail("not a regular file");

  Result<os::RegularFile> read = os::ReadRegularFile(path, datafile::kMaxDataFileBytes);
  if (!read) return std::unexpected(read.error());
  const std::string& bytes = read->bytes;
  // The new file keeps who may read and write the old one.
  const int mode = read->mode;
  // A strict read warns about nothing: every problem fails it.
  Result<DataFile> file = datafile::ParseDataBytes(bytes, path, /*strict=*/true, std::cerr);
  if (!file) return std::unexpected(file.error());
  if (file->meta_unreadable) return Fail(MetaProblem(bytes));
  for (const Segment& old : file->segments) {
    if (old.HasFilterLabel(filter)) return Outcome::kAlreadyHad;
  }
  // Stable, so the new segment goes after those with the same start.
  file->segments.push_back(std::move(s));
  std::stable_sort(file->segments.begin(), file->segments.end(),
                   [](const Segment& a, const Segment& b) { return a.start_time < b.start_time; });
  Result<std::string> encoded = file->Encode();
  if (!encoded) return std::unexpected(encoded.error());
  Result<> w = ReplaceFileDurably(path, *encoded, mode);
  if (!w) return std::unexpected(w.error());
  return Outcome::kAddedTo;
}

// How much older than the run's start a leftover must be. FAT, the file
// system of memory cards, keeps modification times in steps of 2 seconds,
// so a file made just after the start may read as made before it.
constexpr std::chrono::seconds kClockSlack{2};

// Removes what killed runs left in folder: the temporary files of the
// annotation files named in names (TemporaryFileTarget), when they are
// regular files last changed more than kClockSlack before start, so that a
// file another run is writing now stays. Failures leave the entry as it is.
void RemoveLeftovers(const fs::path& folder, const std::set<std::string>& names,
                     std::chrono::system_clock::time_point start) {
  const fs::file_time_type before = std::chrono::file_clock::from_sys(start - kClockSlack);
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    const std::optional<std::string> target = TemporaryFileTarget(os::PathText(p.filename()));
    if (!target || !names.contains(*target)) continue;
    std::error_code entry_ec;
    if (os::EntryType(p, entry_ec) != fs::file_type::regular || entry_ec) continue;
    const fs::file_time_type changed = fs::last_write_time(p, entry_ec);
    if (entry_ec || changed >= before) continue;
    fs::remove(p, entry_ec);
  }
}

}  // namespace

datafile::Label DataLabel(const engine::Model& model, std::string_view filter, const ImageResult& r) {
  const auto found = std::find(model.classes.begin(), model.classes.end(), r.label);
  const size_t k =
      found == model.classes.end() ? 0 : static_cast<size_t>(found - model.classes.begin());
  const double x = 100.0 * static_cast<double>((*r.probs)[k]);
  double c = std::round(x);  // halves away from zero
  if (!(c >= 1)) c = 1;      // NaN included
  datafile::Label label;
  label.species = r.label;
  label.certainty = static_cast<int64_t>(c);
  label.filter = std::string(filter);
  return label;
}

DataCounts WriteDataFiles(const std::vector<std::string>& files, const std::vector<ImageResult>& rows,
                          const engine::Model& model, std::chrono::system_clock::time_point start,
                          std::FILE* messages) {
  const std::string filter = FilterName(model);
  // Each folder is listed once, for the annotation files of all its images.
  std::map<fs::path, std::set<std::string>> names;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].probs) continue;
    const fs::path p = os::PathFromText(files[i]);
    names[p.parent_path()].insert(os::PathText(p.filename()) + ".data");
  }
  for (const auto& [folder, in_folder] : names) RemoveLeftovers(folder, in_folder, start);

  DataCounts counts;
  for (size_t i = 0; i < rows.size(); ++i) {
    const ImageResult& r = rows[i];
    if (!r.probs) continue;
    const std::string path_text = files[i] + ".data";
    Result<Outcome> done =
        Update(os::PathFromText(path_text), filter, WholeImage(r, DataLabel(model, filter, r)), r);
    if (!done) {
      Emit("velt: .data not written: " + path_text + " " + done.error().message + "\n", messages);
      ++counts.failed;
      continue;
    }
    switch (*done) {
      case Outcome::kCreated: ++counts.created; break;
      case Outcome::kAddedTo: ++counts.added_to; break;
      case Outcome::kAlreadyHad: ++counts.already_had; break;
    }
  }
  return counts;
}

Result<> WriteBeside(const std::vector<std::string>& files, const std::vector<ImageResult>& rows,
                     const engine::Model& model, std::chrono::system_clock::time_point start,
                     std::FILE* messages) {
  Result<int64_t> folders = WriteFolderTables(files, rows, model, FormatLocalDate(start));
  if (!folders) return std::unexpected(folders.error());
  const DataCounts c = WriteDataFiles(files, rows, model, start, messages);
  const std::string line = "beside the images: preds CSV in " + std::to_string(*folders) +
                           " folders; .data new " + std::to_string(c.created) + ", added to " +
                           std::to_string(c.added_to) + ", already had " + FilterName(model) + " " +
                           std::to_string(c.already_had) + ", failed " + std::to_string(c.failed) +
                           "\n";
  Emit(line, messages);
  return {};
}

}  // namespace velt
