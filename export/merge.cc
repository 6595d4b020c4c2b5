// The merge command.
#include "export/merge.h"

#include <algorithm>

#include "base/os.h"
#include "export/common/output_check.h"
#include "export/common/side_tables.h"
#include "export/common/tables.h"
#include "results/box_table.h"
#include "results/clip_table.h"
#include "results/run_table.h"
#include "results/run_table_writer.h"

namespace velt::exporter {
namespace {

// Every row's file cell in the merged table and its result with what the
// side tables hold of it (boxes and clip only).
struct SideRows {
  std::vector<std::string> files;
  std::vector<results::ImageResult> results;
};

SideRows MergedSideRows(const LoadedTables& loaded, const std::vector<SideTables>& sides) {
  SideRows all;
  const std::string sep(1, os::Separator());
  for (size_t k = 0; k < loaded.tables.size(); ++k) {
    const NamedTable& t = loaded.tables[k];
    for (const results::RunTableRow& row : t.table.rows) {
      all.files.push_back(t.name + sep + row.file);
      AddSideResults(sides[k], row.file, all.results.emplace_back());
    }
  }
  return all;
}

// The merged side tables beside output, of the rows that MergedSideRows
// gave; the file cells exactly as the merged run table has them.
Result<> WriteSideTables(const std::string& output, const model::ModelDescription& model,
                         const std::vector<SideTables>& sides, const SideRows& rows, bool boxes,
                         bool clips) {
  if (boxes) {
    std::vector<results::Record> records =
        results::BoxTableRecords("", rows.files, rows.results, model, AnyBoxSpecies(sides));
    // One record per box, row after row: each gets its row's cell as it is.
    size_t at = 1;
    for (size_t i = 0; i < rows.files.size(); ++i) {
      for (size_t b = 0; b < rows.results[i].boxes.size(); ++b) records[at++][0] = rows.files[i];
    }
    const std::string path = results::BoxTablePath(output);
    if (Result<> r = results::WriteCsvTable(os::PathFromText(path), records); !r) return r;
  }
  if (clips) {
    std::vector<results::Record> records = results::ClipTableRecords("", rows.files, rows.results);
    size_t at = 1;
    for (size_t i = 0; i < rows.files.size(); ++i) {
      if (rows.results[i].clip) records[at++][0] = rows.files[i];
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
    Result<std::vector<SideTables>> sides = ReadSideTables(*loaded);
    if (!sides) return std::unexpected(sides.error());
    // The merged side tables replace none of the tables read ("-o t" would
    // otherwise write the box table of t.csv).
    for (size_t k = 0; k < loaded->tables.size(); ++k) {
      if ((*sides)[k].boxes)
        inputs.push_back({"box table", results::BoxTablePath(loaded->tables[k].path)});
      if ((*sides)[k].clips)
        inputs.push_back({"clip table", results::ClipTablePath(loaded->tables[k].path)});
    }
    const bool boxes = std::any_of(sides->begin(), sides->end(),
                                   [](const SideTables& s) { return s.boxes.has_value(); });
    const bool clips = std::any_of(sides->begin(), sides->end(),
                                   [](const SideTables& s) { return s.clips.has_value(); });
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
    const SideRows side_rows = boxes || clips ? MergedSideRows(*loaded, *sides) : SideRows{};
    const std::string text = results::RunTableText(exporter::TakeCombined(*loaded, true));
    // The names in front of every path make the merged table larger than
    // its parts: one that no command could read back is not written.
    if (text.size() > results::kMaxRunTableBytes) {
      return Fail("merge: the merged table would hold " + std::to_string(text.size() >> 20) +
                  " MiB, more than the " + std::to_string(results::kMaxRunTableBytes >> 20) +
                  " MiB a table may hold: merge fewer tables");
    }
    if (Result<> r = WriteSideTables(output_, loaded->model, *sides, side_rows, boxes, clips); !r) {
      return r;
    }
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
