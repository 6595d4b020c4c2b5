// velt-tune's command line: its options with their defaults, parsed with
// the option syntax and messages of velt's own, and the usage text; and
// the velt command line it prints. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "cli/flags.h"
#include "tune/settings_space.h"

namespace velt::tune {

struct TuneOptions {
  std::string model;  // model graph, as velt's -model
  std::string lib;    // ONNX Runtime shared library, as velt's -lib
  std::string card;   // a card or folder of JPEGs to measure on; empty: generated pictures
  std::string size = "1920x1080";   // the generated pictures' size
  int64_t seconds = 30;             // about how long the measurements take
  int width = 1920, height = 1080;  // size, parsed
};

using TuneCommandLine = cli::CommandLine<TuneOptions>;

// Parses the arguments after the program name over defaults. No positional
// argument is taken. Besides the parser's own lines, kUsage says "invalid
// value \"V\" for flag -seconds: below 1" and "invalid value \"V\" for
// flag -size: not WIDTHxHEIGHT".
TuneCommandLine ParseTuneCommandLine(std::span<const std::string> args,
                                     const TuneOptions& defaults);

// "usage: velt-tune [flags]\n" and the listing of the options with the
// defaults, laid out as velt's.
std::string TuneUsage(const TuneOptions& defaults);

// The velt command line for settings: "velt", then -model and -lib where
// options differ from defaults, then -video when video, then
// settings.Flags(), then the card (or
// the word CARD when none was given), after "--" when it begins with a
// dash; a word with characters other than
// letters, digits and _./:=@%+,- goes in single quotes, a single quote in
// it written '\''.
std::string VeltCommand(const Settings& settings, const TuneOptions& options,
                        const TuneOptions& defaults, bool video = false);

}  // namespace velt::tune
