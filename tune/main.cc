// velt-tune: measures the model and the image stage on this machine and
// prints the velt command line that runs fastest here. Runs on the main
// task.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "base/os.h"
#include "tune/command_line.h"
#include "tune/interrupt_watch.h"
#include "tune/pictures.h"
#include "tune/tuner.h"
#include "tune/velt_calls.h"

namespace {

// The sample of a card's JPEGs, and how many pictures are made without one.
constexpr size_t kCardSample = 16;
constexpr int kGenerated = 8;

void PrintError(const std::string& message) {
  const std::string line = "velt-tune: " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string RateText(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", rate);
  return text;
}

int TuneMain(int argc, char** argv) {
  std::filesystem::path exe_folder;  // empty when unknown: the defaults are bare names
  if (velt::Result<std::filesystem::path> exe = velt::os::ExecutablePath()) {
    exe_folder = exe->parent_path();
  }
  const int cores = velt::os::ProcessorCount();
  velt::tune::TuneOptions defaults;
  const velt::tune::Target default_target = velt::tune::DefaultTarget(exe_folder);
  defaults.model = default_target.model;
  defaults.lib = default_target.lib;

  const std::vector<std::string> args = velt::os::Arguments(argc, argv);
  const velt::tune::TuneCommandLine line = velt::tune::ParseTuneCommandLine(args, defaults);
  if (line.action != velt::tune::TuneCommandLine::Action::kRun) {
    std::fwrite(line.text.data(), 1, line.text.size(), stderr);
    return line.action == velt::tune::TuneCommandLine::Action::kHelp ? 0 : 2;
  }
  const velt::tune::TuneOptions& o = line.options;

  // Ctrl-C ends velt-tune at once, and takes its made pictures along.
  velt::tune::InterruptWatch watch;
  velt::Result<velt::tune::Pictures> pictures =
      o.card.empty() ? velt::tune::Pictures::Generated(
                           o.width, o.height, kGenerated,
                           [&](const std::filesystem::path& folder) { watch.Scratch(folder); })
                     : velt::tune::Pictures::FromCard(o.card, kCardSample);
  if (!pictures) {
    PrintError(pictures.error().message);
    return 1;
  }
  velt::tune::TuneRequest request;
  request.target = {o.model, o.lib};
  request.cores = cores;
  request.seconds = static_cast<double>(o.seconds);
  request.progress = stderr;
  request.clips = pictures->Clips();
  request.clip_share = pictures->ClipShare();
  const size_t skipped = pictures->Skipped() + pictures->SkippedClips();
  const std::string clips =
      request.clips.empty() ? std::string()
                            : " and " + std::to_string(request.clips.size()) + " clips";
  const std::string what =
      o.card.empty()
          ? std::to_string(kGenerated) + " made pictures of " + o.size
          : std::to_string(pictures->Files().size()) + " pictures" + clips + " of " + o.card +
                (skipped == 0 ? std::string()
                              : " (" + std::to_string(skipped) + " unreadable skipped)");
  const std::string header = "velt-tune: " + std::to_string(cores) + " cores, " + what +
                             ", about " + std::to_string(o.seconds) + " s\n";
  std::fwrite(header.data(), 1, header.size(), stderr);
  velt::Result<velt::tune::Pick> pick = velt::tune::Tune(request, pictures->Files());
  if (!pick) {
    PrintError(pick.error().message);
    return 1;
  }
  // A card with clips is tuned for velt -video, which reads them.
  const std::string result = velt::tune::VeltCommand(pick->best.settings, o, defaults,
                                                     pictures->CardClips() > 0) +
                             ": about " + RateText(pick->best.rate) +
                             " img/s here; the defaults give about " +
                             RateText(pick->defaults.rate) + "\n";
  std::fwrite(result.data(), 1, result.size(), stdout);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // UTF-8 on the standard streams, LF line ends, for the whole run.
  const velt::os::Console console;
  try {
    return TuneMain(argc, argv);
  } catch (const std::exception& e) {
    PrintError(e.what());
  } catch (...) {
    PrintError("unknown failure");
  }
  return 1;
}
