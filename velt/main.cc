// The entry point: reads the command line, performs one run and turns its
// outcome into the process's exit status. Runs on the main task.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "base/os.h"
#include "classify/flags.h"
#include "classify/run.h"
#include "classify/settings.h"

namespace {

void PrintError(const std::string& message) {
  std::string line = "velt: " + velt::PrintableName(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// What ends the process when an exception leaves a thread of the run, or
// anything else calls std::terminate: the run fails with a message and
// status 1, as every failed run does, instead of an abort. No allocation,
// since memory may be what ran out.
[[noreturn]] void EndFailedRun() {
  const char* what = "the run was ended";
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      what = x.what();
    } catch (...) {
    }
  }
  std::fputs("\nvelt: unexpected failure: ", stderr);
  std::fputs(what, stderr);
  std::fputs("\n", stderr);
  std::fflush(stdout);
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  // UTF-8 on the standard streams, LF line ends, for the whole run.
  const velt::os::Console console;
  std::set_terminate(EndFailedRun);
  try {
    std::filesystem::path exe_folder;  // empty when unknown: the defaults are bare names
    if (velt::Result<std::filesystem::path> exe = velt::os::ExecutablePath()) {
      exe_folder = exe->parent_path();
    }
    // One query of the processor count serves the defaults and the settings.
    const int64_t processors = velt::os::ProcessorCount();
    const velt::classify::Options defaults = velt::classify::DefaultOptions(exe_folder, processors);

    const std::vector<std::string> args = velt::os::Arguments(argc, argv);
    const velt::classify::CommandLine line = velt::classify::ParseCommandLine(args, defaults);
    if (line.action != velt::classify::CommandLine::Action::kRun) {
      std::fwrite(line.text.data(), 1, line.text.size(), stderr);
      return line.action == velt::classify::CommandLine::Action::kHelp ? 0 : 2;
    }

    velt::Result<> result =
        velt::classify::RunVelt(velt::classify::MakeRunSettings(line.options, processors));
    if (!result) {
      PrintError(result.error().message);
      return 1;
    }
    // A run that an interrupt stopped early kept its results; the status
    // still says that it stopped.
    return velt::os::Interrupted() ? velt::os::InterruptedExitStatus() : 0;
  } catch (const std::exception& e) {
    PrintError(std::string("unexpected failure: ") + e.what());
  } catch (...) {
    PrintError("unexpected failure");
  }
  return 1;
}
