// The command line: the thirteen options with their defaults, parsed by the
// shared option parser (cli/flags.h), and the usage text. Pure functions of
// their arguments; thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cli/flags.h"

namespace velt::classify {

// The values of the options (each field names its flag where the two
// differ), and the positional arguments.
struct Options {
  std::string output = "velt_results.csv";  // -o: output CSV for the whole run
  std::string model;                        // model graph
  std::string lib;                          // ONNX Runtime shared library
  int64_t threads = 0;                      // -t: model threads per session
  bool coreml = false;
  bool gpu = false;
  bool readonly = false;          // write nothing beside the images
  int64_t readers = 1;            // -j: reader tasks
  int64_t batch = 1;              // -b: images per model call
  int64_t sessions = 1;           // -s: model sessions
  bool video = false;             // also classify video clips
  double video_fps = 1;           // frames a second sampled from a clip
  std::string frames;             // a CSV of every sampled frame; empty: none
  std::vector<std::string> args;  // what follows the options
};

// The defaults: model "velt.onnx" and lib the platform's runtime library
// name, both in exe_folder (bare names when it is empty), and readers from the
// processor count.
Options DefaultOptions(const std::filesystem::path& exe_folder, int64_t processors);

// What a command line asks for; on kRun options.args holds exactly one
// positional argument.
using CommandLine = cli::CommandLine<Options>;

// Parses the arguments after the program name over the given defaults.
// Options come first, after one or two dashes, with their values after "="
// or in the next argument (booleans only after "="); a lone "-" or an
// argument without a leading dash ends them, "--" ends them and is dropped.
CommandLine ParseCommandLine(std::span<const std::string> args, const Options& defaults);

// The usage line followed by the listing of the options, sorted by name,
// with the defaults that differ from their type's zero value.
std::string Usage(const Options& defaults);

}  // namespace velt::classify
