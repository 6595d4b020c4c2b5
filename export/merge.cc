// The merge command.
#include "export/merge.h"

#include <system_error>

#include "base/os.h"
#include "export/common/tables.h"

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
    const std::filesystem::path out = os::PathFromText(output_);
    for (const std::string& arg : args) {
      std::error_code ec;
      if (std::filesystem::equivalent(out, os::PathFromText(SplitNamed(arg).second), ec)) {
        return Fail("merge: -o " + output_ + " is one of the tables read");
      }
    }
    Result<LoadedTables> loaded = LoadTables(flags_, given, args);
    if (!loaded) return std::unexpected(loaded.error());
    return WriteWhole(output_, results::RunTableText(exporter::Combined(*loaded, true)));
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
