// The merge command.
#include "export/merge.h"

#include "export/common/output_check.h"
#include "export/common/tables.h"
#include "results/run_table.h"

namespace velt::exporter {
namespace {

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
    if (Result<> r = CheckOutputFile("CSV", output_, FilesRead(flags_, env_, args)); !r) return r;
    Result<LoadedTables> loaded = LoadTables(flags_, given, args);
    if (!loaded) return std::unexpected(loaded.error());
    const std::string text = results::RunTableText(exporter::TakeCombined(*loaded, true));
    // The names in front of every path make the merged table larger than
    // its parts: one that no command could read back is not written.
    if (text.size() > results::kMaxRunTableBytes) {
      return Fail("merge: the merged table would hold " + std::to_string(text.size() >> 20) +
                  " MiB, more than the " + std::to_string(results::kMaxRunTableBytes >> 20) +
                  " MiB a table may hold: merge fewer tables");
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
