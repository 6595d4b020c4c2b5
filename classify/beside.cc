// The prediction tables and annotation files beside the images. One task,
// which writes and flushes the files of each batch on a few helper threads.
#include "classify/beside.h"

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
#include "classify/leftovers.h"
#include "results/run_table_writer.h"
#include "results/time_format.h"

namespace velt::classify {
namespace {

namespace fs = std::filesystem;
using datafile::DataFile;
using datafile::Segment;

// 100 p (the float widened to double) rounded half away from zero, at
// least 1 (NaN included).
int64_t CertaintyOf(float p) {
  double c = std::round(100.0 * static_cast<double>(p));
  if (!(c >= 1)) c = 1;
  return static_cast<int64_t>(c);
}

// The segment that covers the whole image, carrying its label; a clip's
// label also names its best frame ("Frame").
Segment WholeImage(const results::ImageResult& r, datafile::Label label) {
  if (r.clip && r.clip->best_frame >= 0) {
    label.extra["Frame"] = json::Value::Integer(r.clip->best_frame);
  }
  Segment s;
  s.start_time = 0;
  s.end_time = static_cast<double>(r.width);
  s.freq_low = 0;
  s.freq_high = static_cast<double>(r.height);
  s.labels.push_back(std::move(label));
  return s;
}

// A detector's segments: one per box at or above the threshold, its left
// and right edges as StartTime and EndTime and its top and bottom edges as
// FreqLow and FreqHigh, in pixels from the top-left corner (to a hundredth
// of a pixel), labelled with
// its category and its confidence as the certainty (a chain's species and
// the classifier's probability where it gave the box one); the whole image
// labelled as a classifier's when no box reaches the threshold.
std::vector<Segment> ImageSegments(const model::ModelDescription& model, const std::string& filter,
                                   const results::ImageResult& r) {
  std::vector<Segment> out;
  const bool detector = model.io && model.io->output.IsDetector();
  if (detector) {
    const auto w = static_cast<double>(r.width), h = static_cast<double>(r.height);
    for (const model::Detection& d : r.boxes) {
      if (d.confidence < model.threshold) continue;
      Segment s;
      // A hundredth of a pixel is finer than any box; the rounding keeps
      // the file's numbers short.
      auto px = [](double v) { return std::round(v * 100) / 100; };
      s.start_time = px(d.x * w);
      s.end_time = px((d.x + d.w) * w);
      s.freq_low = px(d.y * h);
      s.freq_high = px((d.y + d.h) * h);
      datafile::Label label;
      label.species = model.io->output.categories[static_cast<size_t>(d.category)];
      label.certainty = CertaintyOf(d.confidence);
      // A chain's species of the box, with the classifier's probability.
      if (!d.species.empty() && d.species != label.species) {
        label.species = d.species;
        label.certainty = CertaintyOf(d.species_confidence);
      }
      label.filter = filter;
      s.labels.push_back(std::move(label));
      out.push_back(std::move(s));
    }
  }
  if (out.empty()) out.push_back(WholeImage(r, DataLabel(model, filter, r)));
  return out;
}

DataFile NewFile(const results::ImageResult& r, std::vector<Segment> segments) {
  DataFile f;
  f.meta.operator_name = "velt";
  f.meta.extra["Media"] = json::Value::String(r.clip ? "video" : "image");
  if (r.clip) f.meta.extra["Duration"] = json::Value::Number(r.clip->duration);
  f.meta.extra["Width"] = json::Value::Integer(r.width);
  f.meta.extra["Height"] = json::Value::Integer(r.height);
  std::stable_sort(segments.begin(), segments.end(),
                   [](const Segment& a, const Segment& b) { return a.start_time < b.start_time; });
  f.segments = std::move(segments);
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

// What one image's annotation file needs: the outcome, and for a new or
// changed file what to write.
struct Change {
  Outcome outcome;
  std::optional<base::FileToStage> write;
};

// Decides what the annotation file at path needs for one image and makes
// its new bytes; writes nothing.
Result<Change> Prepare(const fs::path& path, const std::string& filter,
                       std::vector<Segment> segments, const results::ImageResult& r) {
  // Some systems look such a name up as missing, and would fail only at the
  // rename.
  if (os::NameTooLong(os::PathText(path.filename()))) {
    return Fail("stat " + os::PathText(path) + ": " +
                std::make_error_code(std::errc::filename_too_long).message());
  }
  std::error_code ec;
  const fs::file_type type = os::EntryType(path, ec);
  if (Missing(type, ec)) {
    Result<std::string> encoded = NewFile(r, std::move(segments)).Encode();
    if (!encoded) return std::unexpected(encoded.error());
    return Change{Outcome::kCreated, base::FileToStage{path, std::move(*encoded), 0644,
                                                       base::TemporaryNaming::kShort}};
  }
  if (ec) return Fail("stat " + os::PathText(path) + ": " + ec.message());
  // A link is never read through nor replaced, and a FIFO, a device or a
  // folder is nothing velt can read.
  if (type != fs::file_type::regular)
    return Fail("read " + os::PathText(path) + ": not a regular file");

  Result<os::RegularFile> read = os::ReadRegularFile(path, datafile::kMaxDataFileBytes);
  if (!read) return std::unexpected(read.error());
  const std::string& bytes = read->bytes;
  // A strict read warns about nothing: every problem fails it.
  Result<DataFile> file = datafile::ParseDataBytes(bytes, path, /*strict=*/true, std::cerr);
  if (!file) return std::unexpected(file.error());
  if (file->meta_unreadable) return Fail(MetaProblem(bytes));
  for (const Segment& old : file->segments) {
    if (old.HasFilterLabel(filter)) return Change{Outcome::kAlreadyHad, std::nullopt};
  }
  // Stable, so the new segments go after those with the same start.
  for (Segment& s : segments) file->segments.push_back(std::move(s));
  std::stable_sort(file->segments.begin(), file->segments.end(),
                   [](const Segment& a, const Segment& b) { return a.start_time < b.start_time; });
  Result<std::string> encoded = file->Encode();
  if (!encoded) return std::unexpected(encoded.error());
  // The new file keeps who may read and write the old one.
  return Change{Outcome::kAddedTo, base::FileToStage{path, std::move(*encoded), read->mode,
                                                     base::TemporaryNaming::kShort}};
}

// The line "writing .data files: N/TOTAL" on a terminal, drawn after every
// 20th file and the last, as the classification's progress line is, and
// erased at the end; nothing at all on any other stream. Not thread-safe:
// one caller at a time.
class WriteProgress {
 public:
  WriteProgress(std::FILE* out, int64_t total)
      : out_(out), total_(total), shown_(os::IsTerminal(out)) {}

  // One more file done.
  void Tick() {
    ++done_;
    if (done_ % 20 == 0 || done_ == total_) Draw();
  }
  // A whole line, with the progress line out of its way and back after it.
  void Print(const std::string& line) {
    const bool drawn = !text_.empty();
    Erase();
    Emit(line, out_);
    if (drawn) Draw();
  }
  // Leaves the stream as if there had been no progress line.
  void End() {
    Erase();
    shown_ = false;
  }

 private:
  void Draw() {
    if (!shown_) return;
    text_ = "writing .data files: " + std::to_string(done_) + "/" + std::to_string(total_);
    Emit("\r" + text_, out_);
  }
  void Erase() {
    if (text_.empty()) return;
    Emit("\r" + std::string(text_.size(), ' ') + "\r", out_);
    text_.clear();
  }

  std::FILE* out_;
  int64_t total_;
  int64_t done_ = 0;
  bool shown_;
  std::string text_;  // on the terminal now; empty when nothing is
};

// How many annotation files of one folder are written and flushed before
// they are renamed and the folder is flushed once: a few flushes per batch
// rather than two per file, while a killed run leaves at most this many
// temporary files (the next run removes them).
constexpr size_t kBatchFiles = 64;
// How many files are written and flushed at once: the flushes of one
// device overlap.
constexpr int kWriteTasks = 4;

// The annotation files of a run's images, written batch by batch, with the
// progress line and the counts of what was done. One caller at a time.
class DataFileWriter {
 public:
  // REQUIRES: files, images and model outlive the writer;
  // images.size() == files.size().
  DataFileWriter(const std::vector<std::string>& files,
                 const std::vector<results::ImageResult>& images,
                 const model::ModelDescription& model, std::FILE* messages, int64_t total)
      : files_(files), images_(images), model_(model), filter_(results::FilterName(model)),
        progress_(messages, total) {}

  // The annotation files of the images images[list[i]] for i in [begin,
  // end), all in folder: prepared, staged on kWriteTasks threads, renamed in
  // list order, the folder flushed once; then each failure printed and each
  // outcome counted, in list order.
  void WriteBatch(const std::vector<size_t>& list, size_t begin, size_t end,
                  const fs::path& folder);

  // Ends the progress line; the counts of every batch.
  DataCounts Finish() {
    progress_.End();
    return counts_;
  }

 private:
  const std::vector<std::string>& files_;
  const std::vector<results::ImageResult>& images_;
  const model::ModelDescription& model_;
  const std::string filter_;
  WriteProgress progress_;
  DataCounts counts_;
};

void DataFileWriter::WriteBatch(const std::vector<size_t>& list, size_t begin, size_t end,
                                const fs::path& folder) {
  struct Item {
    std::string path_text;
    Result<Outcome> outcome;
    std::optional<size_t> write;  // its index in writes
  };
  std::vector<Item> items;
  std::vector<base::FileToStage> writes;
  for (size_t k = begin; k < end; ++k) {
    const results::ImageResult& r = images_[list[k]];
    std::string path_text = files_[list[k]] + ".data";
    Result<Change> change =
        Prepare(os::PathFromText(path_text), filter_, ImageSegments(model_, filter_, r), r);
    if (!change) {
      items.push_back({std::move(path_text), std::unexpected(change.error()), std::nullopt});
      progress_.Tick();
    } else if (change->write) {
      items.push_back({std::move(path_text), change->outcome, writes.size()});
      writes.push_back(std::move(*change->write));
    } else {
      items.push_back({std::move(path_text), change->outcome, std::nullopt});
      progress_.Tick();
    }
  }

  std::vector<Result<base::StagedFile>> staged =
      base::StageFiles(writes, kWriteTasks, [&] { progress_.Tick(); });
  bool renamed = false;
  for (Item& item : items) {
    if (!item.write) continue;
    Result<base::StagedFile>& s = staged[*item.write];
    Result<> done = s ? s->Commit() : Result<>(std::unexpected(s.error()));
    if (!done) {
      item.outcome = std::unexpected(done.error());
    } else {
      renamed = true;
    }
  }
  // The renames survive a power cut once the folder is flushed; until then
  // each file is still whole, old or new.
  if (renamed) {
    if (Result<> synced = os::SyncFolder(folder); !synced) {
      for (Item& item : items) {
        if (item.write && item.outcome) item.outcome = std::unexpected(synced.error());
      }
    }
  }

  for (const Item& item : items) {
    if (!item.outcome) {
      progress_.Print("velt: .data not written: " +
                      PrintableName(item.path_text + " " + item.outcome.error().message) + "\n");
      ++counts_.failed;
      continue;
    }
    switch (*item.outcome) {
      case Outcome::kCreated:
        ++counts_.created;
        break;
      case Outcome::kAddedTo:
        ++counts_.added_to;
        break;
      case Outcome::kAlreadyHad:
        ++counts_.already_had;
        break;
    }
  }
}

}  // namespace

datafile::Label DataLabel(const model::ModelDescription& model, std::string_view filter,
                          const results::ImageResult& r) {
  const auto found = std::find(model.classes.begin(), model.classes.end(), r.label);
  const size_t k =
      found == model.classes.end() ? 0 : static_cast<size_t>(found - model.classes.begin());
  datafile::Label label;
  label.species = r.label;
  label.certainty = CertaintyOf((*r.probs)[k]);
  label.filter = std::string(filter);
  return label;
}

DataCounts WriteDataFiles(const std::vector<std::string>& files,
                          const std::vector<results::ImageResult>& images,
                          const model::ModelDescription& model,
                          std::chrono::system_clock::time_point start, std::FILE* messages) {
  // Each folder of images is listed once, for the temporary files of the
  // annotation files of all its images and of velt's prediction tables.
  std::map<fs::path, std::set<std::string>> names;
  for (size_t i = 0; i < images.size(); ++i) {
    const fs::path p = os::PathFromText(files[i]);
    std::set<std::string>& in_folder = names[p.parent_path()];
    if (images[i].probs) in_folder.insert(os::PathText(p.filename()) + ".data");
  }
  for (const auto& [folder, in_folder] : names) {
    const LeftoverNames ours{.short_names = true, .target = [&](std::string_view name) {
                               return in_folder.contains(std::string(name)) ||
                                      IsPredsTableName(name);
                             }};
    RemoveLeftovers(folder, ours, start);
  }

  std::vector<size_t> todo;  // the classified images
  for (size_t i = 0; i < images.size(); ++i) {
    if (images[i].probs) todo.push_back(i);
  }
  DataFileWriter writer(files, images, model, messages, static_cast<int64_t>(todo.size()));
  // A batch: images one after another in one folder.
  for (size_t begin = 0; begin < todo.size();) {
    const fs::path folder = os::PathFromText(files[todo[begin]]).parent_path();
    size_t end = begin + 1;
    while (end < todo.size() && end - begin < kBatchFiles &&
           os::PathFromText(files[todo[end]]).parent_path() == folder) {
      ++end;
    }
    writer.WriteBatch(todo, begin, end, folder);
    begin = end;
  }
  return writer.Finish();
}

Result<> WriteBeside(const std::vector<std::string>& files,
                     const std::vector<results::ImageResult>& images,
                     const model::ModelDescription& model,
                     std::chrono::system_clock::time_point start, std::FILE* messages) {
  const results::FolderTableCounts tables =
      WriteFolderTables(files, images, model, results::FormatLocalDate(start), messages);
  const DataCounts c = WriteDataFiles(files, images, model, start, messages);
  const std::string line = "beside the images: preds CSV in " + std::to_string(tables.written) +
                           " folders; .data new " + std::to_string(c.created) + ", added to " +
                           std::to_string(c.added_to) + ", already had " +
                           results::FilterName(model) + " " + std::to_string(c.already_had) +
                           ", failed " + std::to_string(c.failed) + "\n";
  Emit(line, messages);
  return {};
}

}  // namespace velt::classify
