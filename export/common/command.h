// The contract between velt-export's driver and its commands. A command is
// one entry of the table in export/commands.cc plus one file pair
// (export/NAME.{h,cc}) that defines its entry's factory. The driver parses
// the command line with the command's flags, checks the number of
// arguments, runs the command and turns the outcome into the exit status;
// a command itself never prints an error or ends the process.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <set>
#include <string_view>

#include "base/error.h"
#include "cli/flags.h"

namespace velt::exporter {

// What the program hands every command.
struct Environment {
  std::filesystem::path exe_folder;  // the running program's folder; empty when unknown
  std::ostream* out = nullptr;       // the standard output stream, for a command's printed result
  std::ostream* err = nullptr;       // the standard error stream, for warnings; null: none
};

// One run of a command. The driver makes it, lets it register its flags,
// parses the command line into them, and then calls Run once.
class CommandRun {
 public:
  virtual ~CommandRun() = default;
  // Registers the command's flags, bound to fields of this object; their
  // values at registration are the defaults the usage shows.
  virtual void Register(cli::FlagSet& flags) = 0;
  // A line saying why the parsed flags cannot be used (a required one is
  // missing), or "" when they can; the driver then prints it and the
  // command's usage, status 2.
  virtual std::string Unusable(const std::set<std::string>& given) const {
    (void)given;
    return "";
  }
  // given: the names of the flags set on the command line; args: the
  // positional arguments (their number already checked). An error ends the
  // program with "velt-export: MESSAGE" and status 1.
  virtual Result<> Run(const std::set<std::string>& given, std::span<const std::string> args) = 0;
};

struct Command {
  std::string_view name;      // as typed after velt-export
  std::string_view summary;   // one line in "velt-export -h"
  std::string_view synopsis;  // after "usage: velt-export NAME ": flags and arguments
  size_t min_args = 1;        // positional arguments accepted; others: usage, status 2
  size_t max_args = 1;        // SIZE_MAX: no upper limit
  std::unique_ptr<CommandRun> (*make)(const Environment& env) = nullptr;
};

}  // namespace velt::exporter
