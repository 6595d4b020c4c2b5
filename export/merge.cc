// The merge command.
#include "export/merge.h"

#include <algorithm>

#include "base/os.h"
#include "export/common/beside_tables.h"
#include "export/common/output_check.h"
#include "export/common/tables.h"
#include "results/box_table.h"
#include "results/clip_table.h"
#include "results/run_table.h"
#include "results/run_table_writer.h"

namespace velt::exporter {
namespace {

// The merged box table (when boxes) and clip table (when clips) of the
// merged table's rows beside output, each file cell exactly as the merged
// run table has it.
Result<> WriteBesideTables(const std::string& output, const results::RunTable& all,
                           const model::ModelDescription& model, bool boxes, bool clips) {
  std::vector<std::string> files;
  std::vector<results::ImageResult> rows;
  bool chain = false;
  for (const results::RunTableRow& row : all.rows) {
    files.push_back(row.file);
    results::ImageResult& r = rows.emplace_back();
    r.boxes = row.result.boxes;
    r.clip = row.result.clip;
    chain = chain || std::any_of(r.boxes.begin(), r.boxes.end(),
                                 [](const model::Detection& d) { return !d.species.empty(); });
  }
  // The records name each row's file relative to a root: the cell as it
  // is goes in their place, one record per box (or clip), row after row.
  if (boxes) {
    std::vector<results::Record> records = results::BoxTableRecords("", files, rows, model, chain);
    size_t at = 1;
    for (size_t i = 0; i < files.size(); ++i) {
      for (size_t b = 0; b < rows[i].boxes.size(); ++b) records[at++][0] = files[i];
    }
    const std::string path = results::BoxTablePath(output);
    if (Result<> r = results::WriteCsvTable(os::PathFromText(path), records); !r) return r;
  }
  if (clips) {
    std::vector<results::Record> records = results::ClipTableRecords("", files, rows);
    size_t at = 1;
    for (size_t i = 0; i < files.size(); ++i) {
      if (rows[i].clip) records[at++][0] = files[i];
    }
    const std::string path = results::ClipTablePath(output);
    if (Result<> r = results::WriteCsvTable(os::PathFromText(path), records); !r) return r;
  }
  return {};
}

class MergeRun : public CommandRun {
 public:
  explicit MergeRun(const Environment& env) : env_(env) {}

  void Register(cli::FlagSet& flags) override {
    flags_.Register(flags, env_, false);
    flags.String("o", &output_, "the merged table to write (required)");
  }

  std::string Unusable(const std::set<std::string>& given) const override {
    return given.contains("o") && !output_.empty() ? "" : "flag -o is required";
  }

  Result<> Run(const std::set<std::string>& given, std::span<const std::string> args) override {
    std::vector<ReadFile> inputs = FilesRead(flags_, env_, args);
    if (Result<> r = CheckOutputFile("CSV", output_, inputs); !r) return r;
    Result<LoadedTables> loaded = LoadTables(flags_, given, args);
    if (!loaded) return std::unexpected(loaded.error());
    Result<std::vector<bool>> boxed = ReadBesideTables(*loaded);
    if (!boxed) return std::unexpected(boxed.error());
    // The merged tables beside ALL.csv replace none of the tables read
    // ("-o t" would otherwise write the box table of t.csv).
    bool boxes = false, clips = false;
    for (size_t k = 0, row = 0; k < loaded->tables.size(); ++k) {
      const NamedTable& t = loaded->tables[k];
      if (!t.table.rows.empty() && (*boxed)[row]) {
        boxes = true;
        inputs.push_back({"box table", results::BoxTablePath(t.path)});
      }
      if (std::any_of(t.table.rows.begin(), t.table.rows.end(),
                      [](const results::RunTableRow& r) { return r.result.clip.has_value(); })) {
        clips = true;
        inputs.push_back({"clip table", results::ClipTablePath(t.path)});
      }
      row += t.table.rows.size();
    }
    if (boxes) {
      if (Result<> r = CheckOutputFile("box table", results::BoxTablePath(output_), inputs); !r) {
        return r;
      }
    }
    if (clips) {
      if (Result<> r = CheckOutputFile("clip table", results::ClipTablePath(output_), inputs); !r) {
        return r;
      }
    }
    const model::ModelDescription model = loaded->model;
    const results::RunTable all = exporter::TakeCombined(*loaded, true);
    const std::string text = results::RunTableText(all);
    // The names in front of every path make the merged table larger than
    // its parts: one that no command could read back is not written.
    if (text.size() > results::kMaxRunTableBytes) {
      return Fail("merge: the merged table would hold " + std::to_string(text.size() >> 20) +
                  " MiB, more than the " + std::to_string(results::kMaxRunTableBytes >> 20) +
                  " MiB a table may hold: merge fewer tables");
    }
    if (Result<> r = WriteBesideTables(output_, all, model, boxes, clips); !r) return r;
    return WriteWhole(output_, text);
  }

 private:
  Environment env_;
  TableFlags flags_;
  std::string output_;
};

}  // namespace

std::unique_ptr<CommandRun> NewMerge(const Environment& env) {
  return std::make_unique<MergeRun>(env);
}

}  // namespace velt::exporter
