// The run-wide table's place, checked early; its rows kept late.
#include "classify/table_place.h"

#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include "base/file_identity.h"
#include "base/os.h"
#include "model/model_description.h"
#include "results/box_table.h"
#include "results/clip_table.h"
#include "classify/walk.h"

namespace velt::classify {
namespace fs = std::filesystem;
namespace {

// Creates path exclusively and removes it again.
Result<> CreateAndRemove(const fs::path& path) {
  // Exclusive creation fails when the name is taken, so the removal below only ever follows a file
  // made by this call.
  Result<os::File> file = os::CreateFile(path, {.exclusive = true, .mode = 0600});
  if (!file) return std::unexpected(file.error());
  (void)file->Close();
  std::error_code ignored;
  fs::remove(path, ignored);
  return {};
}

}  // namespace

Result<> CheckTablePlace(const std::string& path) {
  const fs::path target = os::PathFromText(path);
  std::error_code ec;
  // The link itself is looked at, not its target: a dangling link counts as something there and
  // goes on to the probe below, since creating exclusively at its name would fail.
  const fs::file_status own = fs::symlink_status(target, ec);
  if (ec || !fs::exists(own)) return CreateAndRemove(target);

  // Here links are followed, so a link to a folder is refused as a folder.
  if (fs::is_directory(fs::status(target, ec))) {
    // Opening a folder for writing fails and changes nothing.
    Result<os::File> file = os::CreateFile(target, {.mode = 0666});
    if (!file) return std::unexpected(file.error());
    (void)file->Close();
    // Should the open succeed after all, a folder still cannot hold the table, so the same kind of
    // error is made by hand.
    return Fail("open " + os::PathText(target) + ": " +
                std::make_error_code(std::errc::is_a_directory).message());
  }

  // Something is there already: the folder must take a new file.
  std::random_device random;
  // The loop has no bound of its own; the attempt test below ends it after nine probes at the
  // latest.
  for (int attempt = 0;; ++attempt) {
    fs::path probe =
        target.parent_path() / os::PathFromText(".velt" + std::to_string(random()) + ".tmp");
    Result<> made = CreateAndRemove(probe);
    if (made) return {};
    // Only a name that is already taken earns another random one. Any other error is the folder's
    // own answer and is reported.
    if (attempt < 8 && fs::exists(fs::symlink_status(probe, ec))) continue;
    std::string message = made.error().message;
    // The error names the probe, which the user never typed, so that prefix is cut off and the
    // reason is put behind the table's path instead.
    const std::string prefix = "open " + os::PathText(probe) + ": ";
    if (message.starts_with(prefix)) message = message.substr(prefix.size());
    return Fail("open " + os::PathText(target) + ": " + message);
  }
}

Result<> CheckTableSparesProgram(const std::string& path, const engine::Config& config,
                                 const std::optional<fs::path>& program, std::string_view flag) {
  std::vector<base::GuardedFile> guarded = {
      {"the model " + config.model_path, os::PathFromText(config.model_path)},
  };
  const std::string description = model::DescriptionPath(config.model_path);
  guarded.push_back({"the model description " + description, os::PathFromText(description)});
  if (!config.library_path.empty()) {
    guarded.push_back(
        {"the ONNX Runtime library " + config.library_path, os::PathFromText(config.library_path)});
  }
  if (program) {
    // When the system cannot report the executable's path, the program is left out of the
    // comparison and the check goes on.
    guarded.push_back({"the program " + os::PathText(*program), *program});
  } else if (Result<fs::path> exe = os::ExecutablePath()) {
    guarded.push_back({"the program " + os::PathText(*exe), *exe});
  }
  if (std::optional<base::GuardedFile> hit = base::GuardedFileAt(os::PathFromText(path), guarded)) {
    return Fail("the CSV " + path + " is " + hit->what + ": choose " + std::string(flag) +
                " elsewhere");
  }
  return {};
}

Result<> CheckFrameTable(const std::string& path, const std::string& input, const std::string& csv,
                         bool readonly, const std::vector<std::string>& files,
                         const engine::Config& config) {
  const fs::path at = os::PathFromText(path);
  if (readonly && InsideInput(input, path)) {
    return Fail("the CSV " + path +
                " would be written inside the input folder (-readonly): choose -frames elsewhere");
  }
  if (base::SameFileIndex(at, files)) {
    return Fail("the CSV " + path + " is one of the images under " + input +
                ": choose -frames elsewhere");
  }
  // The box and clip tables are compared even when this run may not write them, because whether it
  // does depends on the model and the rows.
  const std::pair<std::string, std::string> tables[] = {
      {csv, "the run table"},
      {results::BoxTablePath(csv), "the box table of " + csv},
      {results::ClipTablePath(csv), "the clip table of " + csv},
  };
  for (const auto& [table, what] : tables) {
    // Equal text catches a table that does not exist yet; identity catches another spelling of, or
    // a link to, one that does.
    if (path == table || base::SameFileIndex(at, {table})) {
      return Fail("the CSV " + path + " is " + what + ": choose -frames elsewhere");
    }
  }
  if (Result<> spared = CheckTableSparesProgram(path, config, std::nullopt, "-frames"); !spared) {
    return spared;
  }
  // This comes last because it creates a file to test the place, which a path refused above must
  // not cause.
  return CheckTablePlace(path);
}

Result<fs::path> KeptRowsPath(const std::string& path) {
  std::error_code ec;
  const fs::path folder = fs::temp_directory_path(ec);
  if (ec) return Fail("temporary folder: " + ec.message());
  fs::path name = os::PathFromText(path).filename();
  // A path that ends in a separator, such as "out/", has no file name.
  if (name.empty()) name = "velt_results.csv";
  fs::path kept = folder / name;
  // A dangling link counts as taken too. Each number is added to the original stem, so runs.csv is
  // followed by runs-1.csv and runs-2.csv, not runs-1-2.csv.
  for (int n = 1; fs::exists(fs::symlink_status(kept, ec)); ++n) {
    fs::path numbered = name.stem();
    numbered += "-" + std::to_string(n);
    numbered += name.extension();
    kept = folder / numbered;
  }
  return kept;
}

Error KeepRows(const Error& failure, const std::string& path,
               const std::function<Result<>(const std::string&)>& write) {
  Result<fs::path> kept = KeptRowsPath(path);
  // Without a place to write to, the error of finding one stands in for the write's, so both
  // failures share the message below.
  Result<> written = kept ? write(os::PathText(*kept)) : std::unexpected(kept.error());
  if (!written) {
    return Error{failure.message +
                 "; the rows could not be kept either: " + written.error().message};
  }
  return Error{failure.message + "; the rows are kept in " + os::PathText(*kept)};
}

}  // namespace velt::classify
