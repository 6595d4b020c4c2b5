// The option parser and the usage listing.
#include "cli/flags.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace velt::cli {
namespace {

// ASCII only and independent of the locale; bytes of UTF-8 sequences pass unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The unexpected value converts to a Result of any type, so the integer, float and boolean parsers
// share these two texts.
std::unexpected<Error> ParseError() { return Fail("parse error"); }
std::unexpected<Error> RangeError() { return Fail("value out of range"); }

// The sizes are compared first because std::equal reads as many characters of b as a has.
bool EqualFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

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
  if (s[0] == '0') {
    // A prefix needs a digit after it. "0x" alone is therefore read as octal, where x counts as 33
    // and is a parse error.
    char prefix = s.size() >= 3 ? Lower(s[1]) : '\0';
    if (prefix == 'b') {
      base = 2;
    } else if (prefix == 'o') {
      base = 8;
    } else if (prefix == 'x') {
      base = 16;
    }
    // "0x1F" loses two characters and stays base 16. "017" loses its 0 and becomes octal, giving
    // 15, and "0" leaves no digits and gives 0.
    digits.remove_prefix(base == 10 ? 1 : 2);
    if (base == 10) base = 8;
  }
  // The smallest n for which n * base no longer fits 64 bits. For base 10 it is
  // 1844674407370955162, whose tenfold is just above the maximum of 18446744073709551615.
  const uint64_t cutoff = std::numeric_limits<uint64_t>::max() / base + 1;
  bool after_digit = digits.size() < s.size();  // the prefix or the leading 0 counts as one
  bool misplaced = false;
  uint64_t n = 0;
  for (char c : digits) {
    uint64_t d;
    if (c == '_') {
      misplaced = misplaced || !after_digit;
      after_digit = false;
      continue;
    } else if (c >= '0' && c <= '9') {
      d = static_cast<uint64_t>(c - '0');
    } else if (Lower(c) >= 'a' && Lower(c) <= 'z') {
      d = static_cast<uint64_t>(Lower(c) - 'a') + 10;
    } else {
      return ParseError();
    }
    after_digit = true;
    if (d >= base) return ParseError();
    if (n >= cutoff) return RangeError();
    n *= base;
    uint64_t next = n + d;
    // Unsigned addition wraps, so a sum below n means overflow: 18446744073709551610 + 6 gives 0.
    if (next < n) return RangeError();
    n = next;
  }
  // A trailing underscore, as in "1_", shows up only here, as after_digit left false.
  if (misplaced || !after_digit) return ParseError();
  return n;
}

}  // namespace

// Takes off one sign and leaves the rest to ParseMagnitude, which rejects both an empty rest ("-")
// and a second sign ("--5").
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
  // 2^63 has no positive int64_t to negate, so the minimum is returned directly.
  if (*magnitude == limit) return std::numeric_limits<int64_t>::min();
  return -static_cast<int64_t>(*magnitude);
}

Result<double> ParseFloat(std::string_view text) {
  std::string_view s = text;
  double sign = 1;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    sign = s[0] == '-' ? -1 : 1;
    s.remove_prefix(1);
  }
  // The names must be matched before the check of the first character below, which turns away
  // letters.
  if (EqualFold(s, "inf") || EqualFold(s, "infinity")) {
    return sign * std::numeric_limits<double>::infinity();
  }
  if (EqualFold(s, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // strtod, as libc++ has no from_chars for floating point; it must not see
  // a second sign or leading blanks, which it would take.
  if (s.empty() || !((s[0] >= '0' && s[0] <= '9') || s[0] == '.')) return ParseError();
  // strtod needs a terminating null, which a string_view does not promise.
  const std::string digits(s);
  char* end = nullptr;
  // strtod sets errno on failure but never clears it, so an old ERANGE would otherwise be taken
  // for this call's.
  errno = 0;
  const double v = std::strtod(digits.c_str(), &end);
  // The whole text must be used: "1.5x" stops at the x, and "." converts nothing and stops at the
  // start.
  if (end != digits.c_str() + digits.size()) return ParseError();
  // ERANGE can also report a value too small, which is let through as zero or nearly zero; "1e400"
  // overflows to infinity and fails.
  if (errno == ERANGE && std::isinf(v)) return RangeError();
  return sign * v;
}

// Matches these spellings exactly, without folding case, so "tRUE" is a parse error.
Result<bool> ParseBool(std::string_view text) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == t) return true;
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == f) return false;
  }
  return ParseError();
}

std::string FloatText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double,
  // such as "0.1", which fits well within the buffer.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, ec == std::errc() ? end : buf);
}

// Keeps the caller's pointer, so the variable must outlive every Parse. The default text is made
// at registration, so the variable must hold its default by then.
void FlagSet::Add(std::string name, Kind kind, void* value, std::string usage, std::string shown) {
  flags_.push_back({std::move(name), kind, value, std::move(usage), std::move(shown)});
}

// An empty default yields an empty text, for which Listing prints no "(default ...)"; zero and
// false do the same in the functions below.
void FlagSet::String(std::string name, std::string* value, std::string usage) {
  Add(std::move(name), Kind::kString, value, std::move(usage), value->empty() ? "" : Quote(*value));
}

void FlagSet::Int(std::string name, int64_t* value, std::string usage) {
  Add(std::move(name), Kind::kInt, value, std::move(usage),
      *value == 0 ? "" : std::to_string(*value));
}

void FlagSet::Float(std::string name, double* value, std::string usage) {
  Add(std::move(name), Kind::kFloat, value, std::move(usage), *value == 0 ? "" : FloatText(*value));
}

void FlagSet::Bool(std::string name, bool* value, std::string usage) {
  Add(std::move(name), Kind::kBool, value, std::move(usage), *value ? "true" : "");
}

// Takes the first match in the order of registration, and the name must match in letter case too.
const FlagSet::Flag* FlagSet::Find(std::string_view name) const {
  for (const Flag& f : flags_) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

std::string FlagSet::Listing() const {
  // Pointers are sorted rather than the flags, which leaves the order of registration alone.
  std::vector<const Flag*> sorted;
  sorted.reserve(flags_.size());
  for (const Flag& f : flags_) sorted.push_back(&f);
  std::sort(sorted.begin(), sorted.end(),
            [](const Flag* a, const Flag* b) { return a->name < b->name; });
  std::string text;
  for (const Flag* f : sorted) {
    // Indexed by the numeric value of Kind, so the entries must stay in that order and a new kind
    // needs one here. Booleans show no type word.
    static constexpr std::string_view kTypeWord[] = {" string", " int", " float", ""};
    text +=
        "  -" + f->name + std::string(kTypeWord[static_cast<int>(f->kind)]) + "\n    \t" + f->usage;
    if (!f->default_text.empty()) text += " (default " + f->default_text + ")";
    text += "\n";
  }
  return text;
}

// Reads options up to the first argument that is not one. Variables are written as their options
// are read, so those before a bad option keep their new values although given is cleared.
Parsed FlagSet::Parse(std::span<const std::string> args) {
  Parsed p;
  auto unusable = [&](std::string line) {
    p.action = Parsed::Action::kUsage;
    p.line = std::move(line);
    p.given.clear();
    return p;
  };
  size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument count as positional and end the options.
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
      return unusable("bad flag syntax: " + arg);
    }
    // Moves past the option now, so that a separate value is read from args[i] below.
    ++i;

    // Being optional, it tells "-o=" with an empty value from "-o" with none. Only the first "="
    // splits, so "-o=a=b" gives the value "a=b".
    std::optional<std::string_view> value;
    if (size_t eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }

    const Flag* f = Find(name);
    if (f == nullptr) {
      // Reached only when no such flag is registered, so a program may define its own -h or -help.
      if (name == "h" || name == "help") {
        p.action = Parsed::Action::kHelp;
        p.given.clear();
        return p;
      }
      return unusable("flag provided but not defined: -" + std::string(name));
    }

    if (f->kind == Kind::kBool) {
      // A boolean takes a value only after "=": "-gpu false" sets -gpu and
      // leaves "false" as a positional argument.
      bool on = true;
      if (value) {
        Result<bool> b = ParseBool(*value);
        if (!b) {
          return unusable("invalid boolean value " + Quote(*value) + " for -" + std::string(name) +
                          ": " + b.error().message);
        }
        on = *b;
      }
      *static_cast<bool*>(f->value) = on;
      p.given.insert(f->name);
      continue;
    }

    if (!value) {
      if (i == args.size()) return unusable("flag needs an argument: -" + std::string(name));
      // The next argument is taken whatever it looks like, so "-n -5" gives an integer flag n the
      // value -5.
      value = args[i++];
    }
    auto invalid = [&](const Error& e) {
      return unusable("invalid value " + Quote(*value) + " for flag -" + std::string(name) + ": " +
                      e.message);
    };
    if (f->kind == Kind::kString) {
      *static_cast<std::string*>(f->value) = std::string(*value);
    } else if (f->kind == Kind::kInt) {
      // The text is parsed before the variable is written, so a bad value leaves it as it was. A
      // repeated option overwrites it, and the last one wins.
      Result<int64_t> n = ParseInt(*value);
      if (!n) return invalid(n.error());
      *static_cast<int64_t*>(f->value) = *n;
    } else {
      Result<double> x = ParseFloat(*value);
      if (!x) return invalid(x.error());
      *static_cast<double*>(f->value) = *x;
    }
    p.given.insert(f->name);
  }
  // The rest is passed on unread: after "-n 3 a -x", with n an integer flag, args holds "a" and
  // "-x".
  p.args.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return p;
}

}  // namespace velt::cli
