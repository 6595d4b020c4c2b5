// Outputs checked against a command's inputs.
#include "export/common/output_check.h"

#include <system_error>

#include "base/file_identity.h"
#include "base/os.h"
#include "model/model_description.h"

namespace velt::exporter {

namespace fs = std::filesystem;

std::vector<ReadFile> FilesRead(const TableFlags& flags, const Environment& env,
                                std::span<const std::string> args) {
  std::vector<ReadFile> files;
  // An argument may be NAME=PATH; just the path part can be compared with an output.
  for (const std::string& arg : args) files.push_back({"table", SplitNamed(arg).second});
  files.push_back({"model", flags.model});
  files.push_back({"model description", model::DescriptionPath(flags.model)});
  files.push_back(
      {"runtime library", os::PathText(env.exe_folder / std::string(os::RuntimeLibraryName()))});
  // When the program's own path cannot be found, it is left out of the list and the command goes
  // on.
  if (Result<fs::path> exe = os::ExecutablePath()) files.push_back({"program", os::PathText(*exe)});
  return files;
}

Result<> CheckOutputFile(std::string_view kind, std::string_view output,
                         const std::vector<ReadFile>& inputs) {
  const fs::path path = os::PathFromText(output);
  const std::string lead = "the " + std::string(kind) + " " + std::string(output);
  std::vector<std::string> paths;
  paths.reserve(inputs.size());
  // Built in the order of inputs, so the index found below also picks the entry whose kind and
  // path the message names.
  for (const ReadFile& f : inputs) paths.push_back(f.path);
  if (std::optional<size_t> i = base::SameFileIndex(path, paths)) {
    return Fail(lead + " is the " + inputs[*i].what + " " + inputs[*i].path +
                ": choose -o elsewhere");
  }
  std::error_code ec;
  // fs::status follows links, so a link to a regular file passes and a link to a folder does not.
  // A name with nothing there passes as well: it is a new file.
  const fs::file_status status = fs::status(path, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    return Fail(lead + " is not a regular file: choose -o elsewhere");
  }
  return {};
}

}  // namespace velt::exporter
