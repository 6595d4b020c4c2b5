// velt-export's entry point: results of velt runs into the tools people
// review and publish in. Runs on the main task.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "base/os.h"
#include "export/commands.h"
#include "export/program.h"

namespace {

void PrintError(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

}  // namespace

int main(int argc, char** argv) {
  // UTF-8 on the standard streams, LF line ends.
  const velt::os::Console console;
  try {
    velt::exporter::Environment env;
    if (velt::Result<std::filesystem::path> exe = velt::os::ExecutablePath()) {
      env.exe_folder = exe->parent_path();
    }
    env.out = &std::cout;
    env.err = &std::cerr;
    const std::vector<std::string> args = velt::os::Arguments(argc, argv);
    std::string err;
    const int status = velt::exporter::RunProgram(velt::exporter::Commands(),
                                                  std::span<const std::string>(args), env, err);
    std::cout.flush();
    PrintError(err);
    return std::cout ? status : 1;
  } catch (const std::exception& e) {
    PrintError(std::string("velt-export: ") + e.what() + "\n");
  } catch (...) {
    PrintError("velt-export: unknown failure\n");
  }
  return 1;
}
