// The command-line option parser that velt's programs share: options after
// one or two dashes with their values after "=" or in the next argument, the
// parser's messages, and the usage listing of the options. A FlagSet
// belongs to one caller; the functions are pure and thread-safe.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velt::cli {

// What a command line asks for.
struct Parsed {
  enum class Action {
    kRun,    // the variables hold the values; args what followed the options
    kHelp,   // -h, -help, --h or --help: show the usage, exit status 0
    kUsage,  // unusable: line (if not empty), then the usage; exit status 2
  };
  Action action = Action::kRun;
  std::string line;               // kUsage: the parser's message, without a line break
  std::vector<std::string> args;  // kRun: the positional arguments
  std::set<std::string> given;    // kRun: the names of the options that were set
};

// What a program's command line asks for once the program's own rules are
// applied to what Parse found. kRun: options holds the values; kHelp and
// kUsage: print text, exit status 0 and 2.
template <typename Options>
struct CommandLine {
  using Action = Parsed::Action;
  Action action = Action::kRun;
  Options options;
  std::string text;  // kHelp, kUsage: the parser's line (if any), then the usage
};

// Options, each bound to a variable of the caller; the value a variable
// holds when its option is registered is the option's default. The
// variables must outlive the set.
class FlagSet {
 public:
  void String(std::string name, std::string* value, std::string usage);
  void Int(std::string name, int64_t* value, std::string usage);
  void Float(std::string name, double* value, std::string usage);
  void Bool(std::string name, bool* value, std::string usage);

  // Reads args (those after the program or command name) left to right
  // and sets the variables. A lone "-" or an argument without a leading
  // dash ends the options, "--" ends them and is dropped; an option takes
  // its value after "=" or from the next argument, a boolean only after
  // "="; the last of repeated options wins. Messages of kUsage:
  // "flag provided but not defined: -NAME", "bad flag syntax: ARG", "flag
  // needs an argument: -NAME", "invalid value \"V\" for flag -NAME: CAUSE",
  // "invalid boolean value \"V\" for -NAME: CAUSE". On kHelp and kUsage
  // some variables may have been set already.
  Parsed Parse(std::span<const std::string> args);

  // The options sorted by name, each "  -NAME" plus " string", " int" or
  // " float" (booleans have no type word), a line break, four spaces and a
  // tab, the usage text, and " (default D)" where the default is not its
  // type's zero value (a text in double quotes with escapes), a line break.
  std::string Listing() const;

 private:
  enum class Kind { kString, kInt, kFloat, kBool };
  struct Flag {
    std::string name;
    Kind kind;
    void* value;
    std::string usage;
    std::string default_text;  // empty: not shown
  };
  const Flag* Find(std::string_view name) const;
  void Add(std::string name, Kind kind, void* value, std::string usage, std::string shown);

  std::vector<Flag> flags_;  // in registration order
};

// An integer option's value: signed 64-bit, base 16, 8 or 2 after 0x, 0o or
// 0b (either case), base 8 after a leading 0, underscores allowed between
// digits. The error reads "parse error" or "value out of range".
Result<int64_t> ParseInt(std::string_view text);

// A float option's value: a decimal or hexadecimal floating-point number
// with an optional sign, or inf, infinity or nan in any letter case. The
// error reads "parse error" or "value out of range".
Result<double> ParseFloat(std::string_view text);

// A boolean option's value after "=": 1 t T TRUE true True, 0 f F FALSE
// false False. The error reads "parse error".
Result<bool> ParseBool(std::string_view text);

// A float as the listing shows it: the shortest text that reads back
// ("0.5", "1e-05", "+Inf", "NaN").
std::string FloatText(double v);

}  // namespace velt::cli
