/*
 * Checks the option parser from the outside: whole command lines through a FlagSet, and the value
 * parsers for floats, integers and booleans called directly. The command-line tests bind a fresh
 * Values through Register, then compare the returned Parsed, the bound variables or the listing
 * text. The value tests walk tables of inputs, each with the value or the exact error message
 * wanted. Messages are compared in full, so a change of wording in the parser has to be made here
 * too.
 */
#include "cli/flags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velt::cli {
namespace {

// A set like a command's: a text, an integer, a float and a boolean.
struct Values {
  // The text and the ratio start at non-zero values, the others at zero, so that one listing
  // covers both options with a default shown and options without.
  std::string o = "out.json";
  int64_t n = 0;
  double threshold = 0;
  double ratio = 0.25;
  bool quiet = false;
};

// The set returned holds pointers into v, so v must outlive it and must not be moved while the set
// is in use. The values v holds during this call become the defaults.
FlagSet Register(Values& v) {
  FlagSet set;
  set.String("o", &v.o, "output file");
  set.Int("n", &v.n, "how many");
  set.Float("threshold", &v.threshold, "animal when p_animal >= T");
  set.Float("ratio", &v.ratio, "a share");
  set.Bool("quiet", &v.quiet, "say less");
  return set;
}

TEST(CliFlagsTest, ListingSortedWithTheDefaultsAtRegistration) {
  Values v;
  FlagSet set = Register(v);
  v.o = "changed";  // after registration: not a default
  // Registration order is o, n, threshold, ratio, quiet, so the expected text also proves the
  // sorting.
  EXPECT_EQ(set.Listing(),
            "  -n int\n"
            "    \thow many\n"
            "  -o string\n"
            "    \toutput file (default \"out.json\")\n"
            "  -quiet\n"
            "    \tsay less\n"
            "  -ratio float\n"
            "    \ta share (default 0.25)\n"
            "  -threshold float\n"
            "    \tanimal when p_animal >= T\n");
}

TEST(CliFlagsTest, ParseSetsTheVariablesAndNamesTheGivenOnes) {
  Values v;
  FlagSet set = Register(v);
  // One dash and two are equivalent, and 0x10 gives 16. As a boolean, -quiet leaves the next
  // argument alone, so -o is still read as an option. The first positional, a.csv, ends the
  // options: "-ratio" and "1" stay arguments, ratio keeps 0.25 and is missing from given.
  const std::vector<std::string> args = {"-threshold", "0.7",   "--n=0x10", "-quiet", "-o",
                                         "a.json",     "a.csv", "-ratio",   "1"};
  Parsed p = set.Parse(args);
  ASSERT_EQ(p.action, Parsed::Action::kRun) << p.line;
  EXPECT_EQ(v.threshold, 0.7);
  EXPECT_EQ(v.n, 16);
  EXPECT_TRUE(v.quiet);
  EXPECT_EQ(v.o, "a.json");
  EXPECT_EQ(v.ratio, 0.25);
  EXPECT_EQ(p.args, (std::vector<std::string>{"a.csv", "-ratio", "1"}));
  EXPECT_EQ(p.given, (std::set<std::string>{"n", "o", "quiet", "threshold"}));
}

TEST(CliFlagsTest, UnusableAndHelp) {
  // In the last two cases help wins over what surrounds it: after an option that was already set,
  // and before an unknown one that is never reached.
  struct {
    std::vector<std::string> args;
    Parsed::Action action;
    std::string line;
  } cases[] = {
      {{"-threshold", "high", "a.csv"},
       Parsed::Action::kUsage,
       "invalid value \"high\" for flag -threshold: parse error"},
      {{"-threshold=1e999"},
       Parsed::Action::kUsage,
       "invalid value \"1e999\" for flag -threshold: value out of range"},
      {{"-threshold"}, Parsed::Action::kUsage, "flag needs an argument: -threshold"},
      {{"-x"}, Parsed::Action::kUsage, "flag provided but not defined: -x"},
      {{"---o"}, Parsed::Action::kUsage, "bad flag syntax: ---o"},
      {{"-quiet=2"}, Parsed::Action::kUsage, "invalid boolean value \"2\" for -quiet: parse error"},
      {{"-o", "x", "--help"}, Parsed::Action::kHelp, ""},
      {{"-h", "-x"}, Parsed::Action::kHelp, ""},
  };
  for (const auto& c : cases) {
    // Fresh variables for each case, because a parse that ends in help or a usage error may
    // already have set some of them.
    Values v;
    FlagSet set = Register(v);
    Parsed p = set.Parse(c.args);
    EXPECT_EQ(p.action, c.action) << ::testing::PrintToString(c.args);
    EXPECT_EQ(p.line, c.line) << ::testing::PrintToString(c.args);
  }
}

TEST(CliFlagsTest, ParseFloat) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct {
    const char* in;
    double want;
    const char* err;  // nullptr: no error
  } cases[] = {
      {"0.5", 0.5, nullptr},
      {"+0.5", 0.5, nullptr},
      {"-2", -2, nullptr},
      {".25", 0.25, nullptr},
      {"5.", 5, nullptr},
      {"1e-3", 0.001, nullptr},
      {"1E3", 1000, nullptr},
      {"0x1p-2", 0.25, nullptr},
      {"Inf", kInf, nullptr},
      {"-infinity", -kInf, nullptr},
      {"", 0, "parse error"},
      {"-", 0, "parse error"},
      {"+-1", 0, "parse error"},
      {" 1", 0, "parse error"},
      {"1 ", 0, "parse error"},
      {"0,5", 0, "parse error"},
      {"e5", 0, "parse error"},
      {"infinite", 0, "parse error"},
      {"1e999", 0, "value out of range"},
  };
  for (const auto& c : cases) {
    Result<double> got = ParseFloat(c.in);
    if (c.err == nullptr) {
      // The assertion ends the test on failure, so the value is not read from a result that holds
      // an error.
      ASSERT_TRUE(got) << c.in << ": " << got.error().message;
      EXPECT_EQ(*got, c.want) << c.in;
    } else {
      ASSERT_FALSE(got) << c.in << " gave " << *got;
      EXPECT_EQ(got.error().message, c.err) << c.in;
    }
  }
  // NaN compares unequal even to itself, so it cannot be a row of the table above.
  Result<double> nan = ParseFloat("NaN");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));
}

TEST(CliFlagsTest, ParseInt) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // The limits are tested on both sides: 2^63 - 1 fits and 2^63 does not, while -2^63 still fits.
  // Two rows are 2^64, which wrapping 64-bit arithmetic would turn into 0. A leading 0 means
  // octal, so 017 is 8 + 7 = 15 and 08 has a bad digit. An underscore may also follow the base
  // prefix, as in 0x_1_f, but may not lead, trail or be doubled.
  struct {
    const char* in;
    int64_t want;
    const char* err;  // nullptr: no error
  } cases[] = {
      {"0", 0, nullptr},
      {"12", 12, nullptr},
      {"+12", 12, nullptr},
      {"-12", -12, nullptr},
      {"0x1F", 31, nullptr},
      {"0X1f", 31, nullptr},
      {"0o17", 15, nullptr},
      {"0O17", 15, nullptr},
      {"017", 15, nullptr},
      {"-017", -15, nullptr},
      {"0b101", 5, nullptr},
      {"0B101", 5, nullptr},
      {"1_000", 1000, nullptr},
      {"1_000_000", 1000000, nullptr},
      {"0x_1_f", 31, nullptr},
      {"0_7", 7, nullptr},
      {"-0b_1", -1, nullptr},
      {"9223372036854775807", kMax, nullptr},
      {"-9223372036854775808", kMin, nullptr},
      {"0x7fffffffffffffff", kMax, nullptr},
      {"", 0, "parse error"},
      {"-", 0, "parse error"},
      {"+-1", 0, "parse error"},
      {" 1", 0, "parse error"},
      {"1e3", 0, "parse error"},
      {"1.0", 0, "parse error"},
      {"08", 0, "parse error"},
      {"0x", 0, "parse error"},
      {"0b", 0, "parse error"},
      {"0b2", 0, "parse error"},
      {"0xg", 0, "parse error"},
      {"_1", 0, "parse error"},
      {"1_", 0, "parse error"},
      {"1__0", 0, "parse error"},
      {"0x_", 0, "parse error"},
      {"_", 0, "parse error"},
      {"x99999999999999999999", 0, "parse error"},
      {"9223372036854775808", 0, "value out of range"},
      {"-9223372036854775809", 0, "value out of range"},
      {"99999999999999999999", 0, "value out of range"},
      {"18446744073709551616", 0, "value out of range"},
      {"0x1_0000_0000_0000_0000", 0, "value out of range"},
      {"99999999999999999999x", 0, "value out of range"},  // the overflow is met first
  };
  for (const auto& c : cases) {
    Result<int64_t> got = ParseInt(c.in);
    if (c.err == nullptr) {
      ASSERT_TRUE(got) << c.in << ": " << got.error().message;
      EXPECT_EQ(*got, c.want) << c.in;
    } else {
      ASSERT_FALSE(got) << c.in << " gave " << *got;
      EXPECT_EQ(got.error().message, c.err) << c.in;
    }
  }
}

TEST(CliFlagsTest, ParseBool) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
    Result<bool> got = ParseBool(t);
    ASSERT_TRUE(got) << t;
    EXPECT_TRUE(*got) << t;
  }
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) {
    Result<bool> got = ParseBool(f);
    ASSERT_TRUE(got) << f;
    EXPECT_FALSE(*got) << f;
  }
  // Only the listed spellings count: mixed case such as "tRUE" and surrounding space are refused.
  for (const char* bad : {"", "yes", "tRUE", "2", " true"}) {
    Result<bool> got = ParseBool(bad);
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error().message, "parse error") << bad;
  }
}

}  // namespace
}  // namespace velt::cli
