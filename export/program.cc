// The driver of velt-export.
#include "export/program.h"

#include <algorithm>

namespace velt::exporter {

std::string ProgramUsage(std::span<const Command> commands) {
  size_t width = 0;
  for (const Command& c : commands) width = std::max(width, c.name.size());
  std::string text = "usage: velt-export COMMAND [flags] ARGS\n";
  for (const Command& c : commands) {
    // Pads to the longest name plus two spaces: beside a name of 7 characters, one of 5 gets 4
    // spaces, so the summaries line up.
    text += "  " + std::string(c.name) + std::string(width - c.name.size() + 2, ' ') +
            std::string(c.summary) + "\n";
  }
  text += "\"velt-export COMMAND -h\" lists the command's flags.\n";
  return text;
}

std::string CommandUsage(const Command& command, const cli::FlagSet& flags) {
  return "usage: velt-export " + std::string(command.name) + " " + std::string(command.synopsis) +
         "\n" + flags.Listing();
}

int RunProgram(std::span<const Command> commands, std::span<const std::string> args,
               const Environment& env, std::string& err) {
  if (args.empty()) {
    err += ProgramUsage(commands);
    return 2;
  }
  const std::string& name = args[0];
  // Tested before the command lookup, so that asking for help gives 0 and not the 2 of an unknown
  // command.
  if (name == "-h" || name == "-help" || name == "--h" || name == "--help") {
    err += ProgramUsage(commands);
    return 0;
  }
  const auto found = std::find_if(commands.begin(), commands.end(),
                                  [&](const Command& c) { return c.name == name; });
  if (found == commands.end()) {
    err += "unknown command " + Quote(name) + "\n" + ProgramUsage(commands);
    return 2;
  }
  std::unique_ptr<CommandRun> run = found->make(env);
  cli::FlagSet flags;
  // Register ties the flags to fields of run, so it must come before Parse, and run must outlive
  // the parsing.
  run->Register(flags);
  const cli::Parsed parsed = flags.Parse(args.subspan(1));
  const std::string usage = CommandUsage(*found, flags);
  switch (parsed.action) {
    case cli::Parsed::Action::kHelp:
      err += usage;
      return 0;
    case cli::Parsed::Action::kUsage:
      // Without a line from the parser the usage stands alone, with no blank line before it.
      err += (parsed.line.empty() ? "" : parsed.line + "\n") + usage;
      return 2;
    case cli::Parsed::Action::kRun:
      break;
  }
  // Asked before the arguments are counted, so a missing required flag is named instead of being
  // answered with the bare usage.
  if (const std::string line = run->Unusable(parsed.given); !line.empty()) {
    err += line + "\n" + usage;
    return 2;
  }
  if (parsed.args.size() < found->min_args || parsed.args.size() > found->max_args) {
    err += usage;
    return 2;
  }
  // From here on a failure gives status 1 and its message without the usage.
  Result<> result = run->Run(parsed.given, parsed.args);
  if (!result) {
    err += "velt-export: " + PrintableName(result.error().message) + "\n";
    return 1;
  }
  return 0;
}

}  // namespace velt::exporter
