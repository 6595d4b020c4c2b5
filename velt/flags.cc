// The option table, the parser and the usage listing.
#include "velt/flags.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <variant>

#include "base/os.h"
#include "velt/settings.h"

namespace velt {
namespace {

// One registered option: its name, the field of Options it sets (the
// field's type is the option's type) and its usage text.
struct Flag {
  // Held without its dash. FindFlag compares it byte for byte, so "-J" does not find "j".
  std::string_view name;
  // A pointer to member names the field without naming an object, so one table serves both the
  // parser, which writes through it, and the listing, which reads the defaults through it. The
  // alternative held is what selects the value syntax.
  std::variant<std::string Options::*, int64_t Options::*, bool Options::*> field;
  std::string_view usage;
};

// In the order of registration; the listing sorts them by name.
const Flag kFlags[] = {
    {"o", &Options::output, "output CSV for the whole run"},
    {"model", &Options::model, "model graph (NAME.json beside it)"},
    {"lib", &Options::lib, "ONNX Runtime shared library"},
    {"t", &Options::threads, "model threads per session (0 = the cores the readers leave, less one)"},
    {"coreml", &Options::coreml,
     "macOS (untested): run the model with CoreML (Apple GPU / Neural Engine)"},
    {"gpu", &Options::gpu,
     "NVIDIA GPU (CUDA build of ONNX Runtime): all cores decode, -b 8 unless set"},
    {"readonly", &Options::readonly,
     "write nothing beside the images (no preds CSV, no .data): for a card that is the only copy"},
    {"j", &Options::readers, "images decoded in parallel"},
    {"b", &Options::batch, "images per model call"},
    {"s", &Options::sessions, "model sessions run side by side"},
};

// The pointer leads into the static table, so it stays valid for the whole process. Null means
// that the name is not registered, which the parser must test before it reads the field.
const Flag* FindFlag(std::string_view name) {
  for (const Flag& f : kFlags) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::unexpected<Error> ParseError() { return Fail("parse error"); }
std::unexpected<Error> RangeError() { return Fail("value out of range"); }

// The magnitude of a number without its sign. A digit that does not belong
// to the base is a parse error, even after the value has grown too large
// for 64 bits is noticed; the first overflow ends the scan. An underscore
// must stand between two digits, or between the base prefix (or octal's
// leading 0) and a digit; a misplaced one is a parse error found after the
// scan.
Result<uint64_t> ParseMagnitude(std::string_view s) {
  if (s.empty()) return ParseError();
  std::string_view digits = s;
  uint64_t base = 10;
  // A leading 0 selects the base: "0x1F" is 31, "0b101" is 5, and both "0o17" and "017" are 15. A
  // prefix letter needs at least one character after it, so "0x" falls through to octal, where the
  // x is refused as a digit.
  if (s[0] == '0') {
    char prefix = s.size() >= 3 ? Lower(s[1]) : '\0';
    if (prefix == 'b') {
      base = 2;
    } else if (prefix == 'o') {
      base = 8;
    } else if (prefix == 'x') {
      base = 16;
    }
    // At this point base 10 still means that no prefix letter was found, so only the 0 is removed.
    // A lone "0" leaves no digits at all and yields 0, because after_digit starts out true.
    digits.remove_prefix(base == 10 ? 1 : 2);
    if (base == 10) base = 8;
  }
  // The smallest n for which n * base no longer fits in 64 bits. For base 10 it is
  // 1844674407370955162; for base 16 it is 2 to the power 60.
  const uint64_t cutoff = std::numeric_limits<uint64_t>::max() / base + 1;
  bool after_digit = digits.size() < s.size();  // the prefix or the leading 0 counts as one
  bool misplaced = false;
  uint64_t n = 0;
  for (char c : digits) {
    uint64_t d;
    if (c == '_') {
      // A second underscore in a row finds after_digit already cleared, so "1__2" is misplaced
      // while "1_2" is 12. A trailing one is caught by the last check, which still sees
      // after_digit false.
      misplaced = misplaced || !after_digit;
      after_digit = false;
      continue;
    } else if (c >= '0' && c <= '9') {
      d = static_cast<uint64_t>(c - '0');
    } else if (Lower(c) >= 'a' && Lower(c) <= 'z') {
      d = static_cast<uint64_t>(Lower(c) - 'a' + 10);
    } else {
      return ParseError();
    }
    after_digit = true;
    if (d >= base) return ParseError();
    if (n >= cutoff) return RangeError();
    n *= base;
    uint64_t next = n + d;
    // The product fits, but adding the digit can still wrap around. 18446744073709551616 passes
    // the cutoff test with its last digit pending, then the sum wraps to 0, which is less than n.
    if (next < n) return RangeError();
    n = next;
  }
  if (misplaced || !after_digit) return ParseError();
  return n;
}

// Makes the result for a command line that cannot be run: the message, if there is one, then the
// full listing. The caller tells kUsage from kHelp by the action, and main exits with 2 for the
// first and 0 for the second.
CommandLine UsageText(const Options& defaults, std::string line) {
  CommandLine c;
  c.action = CommandLine::Action::kUsage;
  c.text = line.empty() ? Usage(defaults) : line + "\n" + Usage(defaults);
  return c;
}

}  // namespace

// Strips at most one sign, reads the rest as an unsigned magnitude and then fits it to the signed
// range. A second sign, as in "+-5", reaches ParseMagnitude as a character that is no digit and is
// a parse error, as is a sign alone.
Result<int64_t> ParseInt(std::string_view text) {
  if (text.empty()) return ParseError();
  bool negative = false;
  std::string_view s = text;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  Result<uint64_t> magnitude = ParseMagnitude(s);
  if (!magnitude) return std::unexpected(magnitude.error());
  const uint64_t limit = uint64_t{1} << 63;  // |INT64_MIN|
  if (!negative) {
    if (*magnitude >= limit) return RangeError();
    return static_cast<int64_t>(*magnitude);
  }
  if (*magnitude > limit) return RangeError();
  // The cast of 2 to the power 63 is already the minimum, and negating that would overflow, so
  // this one value is returned directly.
  if (*magnitude == limit) return std::numeric_limits<int64_t>::min();
  return -static_cast<int64_t>(*magnitude);
}

// The spellings are matched whole and case matters: "True" is accepted, while "tRUE", "yes" and an
// empty text are parse errors.
Result<bool> ParseBool(std::string_view text) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == t) return true;
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == f) return false;
  }
  return ParseError();
}

Options DefaultOptions(const std::filesystem::path& exe_folder, int64_t processors) {
  Options o;
  o.model = os::PathText(exe_folder / "velt.onnx");
  o.lib = os::PathText(exe_folder / std::string(os::RuntimeLibraryName()));
  o.readers = DefaultReaders(processors);
  return o;
}

// Sorts pointers, so the table keeps its own order. A default appears only if it is not empty, not
// zero or not false, which leaves the reader to take a missing note as one of those.
std::string Usage(const Options& defaults) {
  std::vector<const Flag*> sorted;
  for (const Flag& f : kFlags) sorted.push_back(&f);
  std::sort(sorted.begin(), sorted.end(),
            [](const Flag* a, const Flag* b) { return a->name < b->name; });

  std::string text = "usage: velt [-o velt_results.csv] [flags] <folder or SD card>\n";
  for (const Flag* f : sorted) {
    std::string type_word, shown_default;
    if (auto text_field = std::get_if<std::string Options::*>(&f->field)) {
      type_word = " string";
      const std::string& v = defaults.*(*text_field);
      if (!v.empty()) shown_default = " (default " + Quote(v) + ")";
    } else if (auto int_field = std::get_if<int64_t Options::*>(&f->field)) {
      type_word = " int";
      int64_t v = defaults.*(*int_field);
      if (v != 0) shown_default = " (default " + std::to_string(v) + ")";
    } else if (defaults.*std::get<bool Options::*>(f->field)) {
      shown_default = " (default true)";
    }
    text += "  -" + std::string(f->name) + type_word + "\n    \t" + std::string(f->usage) +
            shown_default + "\n";
  }
  return text;
}

// Options are read up to the first positional argument and no further. "-j 4 photos -b 8"
// therefore leaves three positional arguments and ends in the usage text. An option given twice
// keeps its last value, since both write the same field.
CommandLine ParseCommandLine(std::span<const std::string> args, const Options& defaults) {
  CommandLine c;
  c.options = defaults;
  Options& o = c.options;
  size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    // An empty argument or a single "-" counts as positional and ends the options.
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {  // "--" ends the options and is dropped
        ++i;
        break;
      }
    }
    std::string_view name = std::string_view(arg).substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return UsageText(defaults, "bad flag syntax: " + arg);
    }
    // From here on i points past the option, at the argument that may serve as its value.
    ++i;

    // Being optional keeps "-o=", which gives an empty value, apart from "-o", which takes the
    // next argument.
    std::optional<std::string_view> value;
    // Only the first "=" splits, so "-o=a=b.csv" sets the output to "a=b.csv".
    if (size_t eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }

    const Flag* f = FindFlag(name);
    if (f == nullptr) {
      if (name == "h" || name == "help") {
        c.action = CommandLine::Action::kHelp;
        c.text = Usage(defaults);
        return c;
      }
      return UsageText(defaults, "flag provided but not defined: -" + std::string(name));
    }

    if (auto bool_field = std::get_if<bool Options::*>(&f->field)) {
      // A boolean takes a value only after "=": "-gpu false" sets -gpu and
      // leaves "false" as a positional argument.
      bool on = true;
      if (value) {
        Result<bool> b = ParseBool(*value);
        if (!b) {
          return UsageText(defaults, "invalid boolean value " + Quote(*value) + " for -" +
                                     std::string(name) + ": " + b.error().message);
        }
        on = *b;
      }
      o.*(*bool_field) = on;
      continue;
    }

    if (!value) {
      if (i == args.size()) {
        return UsageText(defaults, "flag needs an argument: -" + std::string(name));
      }
      // The next argument is taken whatever it looks like, so "-j -4" passes "-4" on to ParseInt.
      // The view points into args, which must stay alive during the parse.
      value = args[i++];
    }
    if (auto text_field = std::get_if<std::string Options::*>(&f->field)) {
      o.*(*text_field) = std::string(*value);
    } else {
      Result<int64_t> n = ParseInt(*value);
      if (!n) {
        return UsageText(defaults, "invalid value " + Quote(*value) + " for flag -" +
                                   std::string(name) + ": " + n.error().message);
      }
      // Text and boolean fields were handled above, which leaves the integer alternative. A new
      // field type needs its own branch before this, or std::get throws.
      o.*std::get<int64_t Options::*>(f->field) = *n;
    }
  }

  o.args.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  // Exactly one folder must remain; with none or several the listing is shown without a message.
  if (o.args.size() != 1) return UsageText(defaults, "");
  return c;
}

}  // namespace velt
