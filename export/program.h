// velt-export's driver: picks the command, parses its flags with velt's
// parser, runs it, and gives the exit status and the text for the standard
// error stream. Pure apart from what the command does; one call per process.
#pragma once

#include <span>
#include <string>

#include "export/common/command.h"

namespace velt::exporter {

// "usage: velt-export COMMAND [flags] ARGS" and one line per command.
std::string ProgramUsage(std::span<const Command> commands);

// "usage: velt-export NAME SYNOPSIS" and the listing of flags.
std::string CommandUsage(const Command& command, const cli::FlagSet& flags);

// Runs the arguments after the program name; returns the exit status and
// appends what belongs on the standard error stream to err:
// - "-h" (any spelling) alone: the program usage, 0; no command or an
//   unknown one: "unknown command \"X\"" (if one was given), the program
//   usage, 2;
// - "COMMAND -h": the command's usage, 0; an unusable command line: the
//   parser's line (or the command's Unusable line) and the command's
//   usage, 2; the wrong number of arguments: the command's usage, 2;
// - a failed run: "velt-export: MESSAGE\n", 1; otherwise 0.
int RunProgram(std::span<const Command> commands, std::span<const std::string> args,
               const Environment& env, std::string& err);

}  // namespace velt::exporter
