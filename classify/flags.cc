// velt's options on the shared parser, and its usage listing.
#include "classify/flags.h"

#include "base/os.h"
#include "cli/flags.h"
#include "classify/settings.h"

namespace velt::classify {
namespace {

// The thirteen options, in the order of registration, bound to o's fields; their
// values in o are the defaults the listing shows.
cli::FlagSet Register(Options& o) {
  // The set holds pointers into o, so o must outlive it, and parsing writes straight into o's
  // fields.
  cli::FlagSet flags;
  flags.String("o", &o.output, "output CSV for the whole run");
  flags.String("model", &o.model, "model graph (NAME.json beside it)");
  flags.String("lib", &o.lib, "ONNX Runtime shared library");
  flags.Int("t", &o.threads,
            "model threads per session (0 = the cores the readers leave, less one)");
  flags.Bool("coreml", &o.coreml,
             "macOS (untested): run the model with CoreML (Apple GPU / Neural Engine)");
  flags.Bool("gpu", &o.gpu,
             "NVIDIA GPU (CUDA build of ONNX Runtime): all cores decode, -b 8 unless set");
  flags.Bool("readonly", &o.readonly,
             "write nothing beside the images (no preds CSV, no .data): for a card that is the "
             "only copy");
  flags.Int("j", &o.readers, "images decoded in parallel");
  flags.Int("b", &o.batch, "images per model call");
  flags.Int("s", &o.sessions, "model sessions run side by side");
  flags.Bool("video", &o.video, "also classify video clips (.mp4 .mov .avi .mkv .m4v)");
  flags.Float("video-fps", &o.video_fps, "frames a second sampled from a clip (with -video)");
  flags.String("frames", &o.frames, "also a CSV of every sampled frame of the clips (with -video)");
  return flags;
}

}  // namespace

Options DefaultOptions(const std::filesystem::path& exe_folder, int64_t processors) {
  Options o;
  o.model = os::PathText(exe_folder / "velt.onnx");
  o.lib = os::PathText(exe_folder / std::string(os::RuntimeLibraryName()));
  o.readers = DefaultReaders(processors);
  return o;
}

std::string Usage(const Options& defaults) {
  // Register needs an Options it may write to, so the listing is made from a copy and the caller's
  // defaults stay as they are.
  Options o = defaults;
  return "usage: velt [-o velt_results.csv] [flags] <folder or SD card>\n" + Register(o).Listing();
}

CommandLine ParseCommandLine(std::span<const std::string> args, const Options& defaults) {
  CommandLine c;
  c.options = defaults;
  // Parsing overwrites the copied defaults in place, so an option that is not given keeps its
  // default.
  const cli::Parsed parsed = Register(c.options).Parse(args);
  switch (parsed.action) {
    case cli::Parsed::Action::kHelp:
      c.action = CommandLine::Action::kHelp;
      // Built from defaults rather than c.options, which may already hold values from this command
      // line and would show them as defaults.
      c.text = Usage(defaults);
      return c;
    case cli::Parsed::Action::kUsage:
      c.action = CommandLine::Action::kUsage;
      // The parser's message, if there is one, goes on its own line above the usage.
      c.text = (parsed.line.empty() ? "" : parsed.line + "\n") + Usage(defaults);
      return c;
    case cli::Parsed::Action::kRun:
      break;
  }
  c.options.args = parsed.args;
  // Written as a negated range so that NaN is refused too: each comparison with NaN is false,
  // which makes the whole condition true. 0 is refused and 1000 accepted. The check applies even
  // without -video.
  if (!(c.options.video_fps > 0 && c.options.video_fps <= 1000)) {
    c.action = CommandLine::Action::kUsage;
    c.text = "invalid value for -video-fps: above 0 and at most 1000\n" + Usage(defaults);
    return c;
  }
  // No folder or more than one gives the plain usage text, with no message above it. This check
  // comes last, so a bad -video-fps is reported first.
  if (c.options.args.size() != 1) {
    c.action = CommandLine::Action::kUsage;
    c.text = Usage(defaults);
  }
  return c;
}

}  // namespace velt::classify
