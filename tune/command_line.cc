// velt-tune's options on the shared parser.
#include "tune/command_line.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/flags.h"
#include "prep/prep.h"

namespace velt::tune {
namespace {

// Binds the options of o to a flag set, in the order the listing sorts anyway.
void Register(cli::FlagSet& flags, TuneOptions& o) {
  // The flag set gets the addresses of o's fields, so parsing writes straight into o, which must
  // outlive the parsing. The values the fields hold at this point are the defaults in the listing.
  flags.String("model", &o.model, "model graph (NAME.json beside it), as velt's -model");
  flags.String("lib", &o.lib, "ONNX Runtime shared library, as velt's -lib");
  flags.String("card", &o.card,
               "a folder or SD card of JPEGs to measure on (read only); none: generated pictures");
  flags.String("size", &o.size, "WIDTHxHEIGHT of the generated pictures, without -card");
  flags.Int("seconds", &o.seconds, "about how long the measurements take");
}

TuneCommandLine Usage(const TuneOptions& defaults, const std::string& line,
                      TuneCommandLine::Action action = TuneCommandLine::Action::kUsage) {
  TuneCommandLine c;
  c.action = action;
  c.text = line.empty() ? TuneUsage(defaults) : line + "\n" + TuneUsage(defaults);
  return c;
}

bool ParseSize(const std::string& text, int& width, int& height) {
  int w = 0, h = 0, used = 0;
  // %n stores how many characters were read and does not count in the result, so 2 means both
  // numbers were found. "1920x1080x3" stops after 9 of 11 characters and is refused below;
  // "0x1080" reads as 0 and 1080 and fails on the width.
  if (std::sscanf(text.c_str(), "%dx%d%n", &w, &h, &used) != 2) return false;
  if (static_cast<size_t>(used) != text.size() || w < 1 || h < 1 || w > 65500 || h > 65500) {
    return false;
  }
  width = w;
  height = h;
  return true;
}

bool PlainWord(const std::string& word) {
  // An empty word has to be quoted as '', or it would vanish from the line.
  if (word.empty()) return false;
  for (char c : word) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("_./:=@%+,-").find(c) != std::string_view::npos;
    if (!plain) return false;
  }
  return true;
}

std::string ShellWord(const std::string& word) {
  if (PlainWord(word)) return word;
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so a quote in the word closes them, adds \' and
  // opens them again: card's becomes 'card'\''s'.
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::string TuneUsage(const TuneOptions& defaults) {
  // Register needs fields it may write to, hence a copy of the const defaults.
  TuneOptions shown = defaults;
  cli::FlagSet flags;
  Register(flags, shown);
  return "usage: velt-tune [flags]\n" + flags.Listing();
}

TuneCommandLine ParseTuneCommandLine(std::span<const std::string> args,
                                     const TuneOptions& defaults) {
  TuneCommandLine c;
  // Comes before Register and Parse, so that options not given keep their defaults.
  c.options = defaults;
  cli::FlagSet flags;
  Register(flags, c.options);
  const cli::Parsed parsed = flags.Parse(args);
  if (parsed.action == cli::Parsed::Action::kHelp) {
    return Usage(defaults, "", TuneCommandLine::Action::kHelp);
  }
  if (parsed.action == cli::Parsed::Action::kUsage) return Usage(defaults, parsed.line);
  if (!parsed.args.empty()) return Usage(defaults, "");
  TuneOptions& o = c.options;
  if (o.seconds < 1) {
    return Usage(defaults,
                 "invalid value \"" + std::to_string(o.seconds) + "\" for flag -seconds: below 1");
  }
  // Runs for the default size as well, so width and height always follow size, whatever defaults
  // held in them.
  if (!ParseSize(o.size, o.width, o.height)) {
    return Usage(defaults, "invalid value " + Quote(o.size) + " for flag -size: not WIDTHxHEIGHT");
  }
  // Pictures that velt would refuse measure nothing, and making them may
  // take minutes and gigabytes.
  if (static_cast<uint64_t>(o.width) * static_cast<uint64_t>(o.height) > prep::kMaxPixels) {
    // The product is compared in 64 bits, because ParseSize lets through up to 65500 x 65500,
    // which overflows a 32-bit int.
    return Usage(defaults, "invalid value " + Quote(o.size) + " for flag -size: more than the " +
                               std::to_string(prep::kMaxPixels / 1000000) +
                               " megapixels velt reads");
  }
  return c;
}

std::string VeltCommand(const Settings& settings, const TuneOptions& options,
                        const TuneOptions& defaults, bool video) {
  std::string line = "velt";
  if (options.model != defaults.model) line += " -model " + ShellWord(options.model);
  if (options.lib != defaults.lib) line += " -lib " + ShellWord(options.lib);
  if (video) line += " -video";
  line += " " + settings.Flags() + " ";
  // A card whose name begins with a dash would read as an option.
  if (!options.card.empty() && options.card[0] == '-') line += "-- ";
  // A dash is a plain character to ShellWord, so a card named -dash stays unquoted and relies on
  // the "--" before it.
  line += options.card.empty() ? std::string("CARD") : ShellWord(options.card);
  return line;
}

}  // namespace velt::tune
