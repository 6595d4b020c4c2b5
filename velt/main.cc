// The entry point: reads the command line, performs one run and turns its
// outcome into the process's exit status. Runs on the main task.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "base/os.h"
#include "engine/engine.h"
#include "velt/flags.h"
#include "velt/pipe.h"
#include "velt/run.h"

namespace {

void printError(const std::string& message) {
  std::string line = "velt: " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

int main(int argc, char** argv) {
  // UTF-8 on the standard streams, LF line ends, for the whole run.
  const velt::os::Console console;
  try {
    std::filesystem::path exeFolder;  // empty when unknown: the defaults are bare names
    if (velt::Result<std::filesystem::path> exe = velt::os::ExecutablePath()) {
      exeFolder = exe->parent_path();
    }
    const velt::Options defaults = velt::DefaultOptions(exeFolder, velt::os::ProcessorCount());

    const std::vector<std::string> args = velt::os::Arguments(argc, argv);
    const velt::CommandLine line = velt::ParseCommandLine(args, defaults);
    if (line.action != velt::CommandLine::Action::kRun) {
      std::fwrite(line.text.data(), 1, line.text.size(), stderr);
      return line.action == velt::CommandLine::Action::kHelp ? 0 : 2;
    }

    const velt::Options& o = line.options;
    velt::pipe settings;
    settings.readers = o.j;
    settings.batch = o.b;
    settings.sessions = o.s;
    velt::engine::Config config;
    config.Model = o.model;
    config.Lib = o.lib;
    config.Threads = o.t;
    config.Sessions = o.s;
    config.GPU = o.gpu;
    config.CoreML = o.coreml;

    velt::Result<> result = velt::run(o.args[0], o.o, settings, o.readonly, config);
    if (!result) {
      printError(result.error().message);
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    printError(e.what());
  } catch (...) {
    printError("unknown failure");
  }
  return 1;
}
