/*
 * Checks the default settings, the usage text and the outcome of parsing a command line: a run,
 * the usage after an error, or help. The tests build on defaults for one fixed folder and 8
 * processors, so their results do not hang on the machine that runs them; only path spelling
 * follows the platform. The parsing tests walk tables of argument lists. A usable line is compared
 * with a copy of the defaults in which a few fields were changed, an unusable one with an error
 * line followed by the usage of those same defaults.
 */
#include "classify/flags.h"

#include <gtest/gtest.h>

#include "base/os.h"

namespace velt::classify {
namespace {

// Asked at run time rather than by the preprocessor, so the expected texts for both kinds of
// platform are compiled everywhere.
bool OnWindows() { return os::Separator() == '\\'; }

// The folder of a build installed in "velt tools", as its platform writes it.
std::string InstallFolder() { return OnWindows() ? "C:\\velt tools" : "/opt/velt tools"; }

// Defaults as a build in InstallFolder() on an 8-processor machine has them.
Options MachineDefaults() { return DefaultOptions(os::PathFromText(InstallFolder()), 8); }

// The reader count follows the processors passed in: 8 give 2 readers and 4 give 1. The model and
// the library are looked for in the given folder, while the output is a bare name without that
// folder.
TEST(FlagsTest, DefaultsBesideTheExecutable) {
  Options o = MachineDefaults();
  EXPECT_EQ(o.output, "velt_results.csv");
  // The space in the folder's name stays as it is; the stored path carries no quotes or escapes.
  EXPECT_EQ(o.model, OnWindows() ? "C:\\velt tools\\velt.onnx" : "/opt/velt tools/velt.onnx");
  EXPECT_EQ(o.lib, OnWindows() ? "C:\\velt tools\\onnxruntime.dll"
                               : "/opt/velt tools/" + std::string(os::RuntimeLibraryName()));
  EXPECT_EQ(o.readers, 2);
  EXPECT_EQ(o.batch, 1);
  EXPECT_EQ(o.sessions, 1);
  EXPECT_EQ(o.threads, 0);
  EXPECT_FALSE(o.gpu || o.coreml || o.readonly);

  // An empty folder must add no separator: "/velt.onnx" would point at the root instead of the
  // current folder.
  Options bare = DefaultOptions("", 4);
  EXPECT_EQ(bare.model, "velt.onnx");
  EXPECT_EQ(bare.lib, std::string(os::RuntimeLibraryName()));
  EXPECT_EQ(bare.readers, 1);
}

// The text is compared as one string, so a change to the wording, order, tabs or line breaks of
// any option fails here and has to be made in both places.
TEST(FlagsTest, UsageListsEveryOptionSortedWithItsDefault) {
  Options d = MachineDefaults();
  // A fixed path also keeps the expected -lib line the same on every platform and has the doubling
  // checked where paths use "/".
  d.lib = "C:\\velt\\onnxruntime.dll";  // a backslash shows doubled
  // Escaped twice: four backslashes in this source are two in the string, which is what the usage
  // prints for one in the path.
  const std::string model =
      OnWindows() ? "\"C:\\\\velt tools\\\\velt.onnx\"" : "\"/opt/velt tools/velt.onnx\"";
  EXPECT_EQ(
      Usage(d),
      "usage: velt [-o velt_results.csv] [flags] <folder or SD card>\n"
      "  -b int\n"
      "    \timages per model call (default 1)\n"
      "  -coreml\n"
      "    \tmacOS (untested): run the model with CoreML (Apple GPU / Neural Engine)\n"
      "  -frames string\n"
      "    \talso a CSV of every sampled frame of the clips (with -video)\n"
      "  -gpu\n"
      "    \tNVIDIA GPU (CUDA build of ONNX Runtime): all cores decode, -b 8 unless set\n"
      "  -j int\n"
      "    \timages decoded in parallel (default 2)\n"
      "  -lib string\n"
      "    \tONNX Runtime shared library (default \"C:\\\\velt\\\\onnxruntime.dll\")\n"
      "  -model string\n"
      "    \tmodel graph (NAME.json beside it) (default " +
          model +
          ")\n"
          "  -o string\n"
          "    \toutput CSV for the whole run (default \"velt_results.csv\")\n"
          "  -readonly\n"
          "    \twrite nothing beside the images (no preds CSV, no .data): for a card that is "
          "the only copy\n"
          "  -s int\n"
          "    \tmodel sessions run side by side (default 1)\n"
          "  -t int\n"
          "    \tmodel threads per session (0 = the cores the readers leave, less one)\n"
          "  -video\n"
          "    \talso classify video clips (.mp4 .mov .avi .mkv .m4v)\n"
          "  -video-fps float\n"
          "    \tframes a second sampled from a clip (with -video) (default 1)\n");
}

// The defaults shown come from the Options passed in. An empty text, a 0 and a false are left out;
// other values appear, even a negative number.
TEST(FlagsTest, UsageShowsOnlyDefaultsThatAreNotZero) {
  Options d;
  d.output = "";
  d.readers = 0;
  d.batch = -3;
  d.gpu = true;
  std::string u = Usage(d);
  // The line break straight after the description is what proves that no "(default ...)" follows
  // it.
  EXPECT_NE(u.find("  -o string\n    \toutput CSV for the whole run\n"), std::string::npos) << u;
  EXPECT_NE(u.find("  -j int\n    \timages decoded in parallel\n"), std::string::npos) << u;
  EXPECT_NE(u.find("images per model call (default -3)\n"), std::string::npos) << u;
  EXPECT_NE(u.find("-b 8 unless set (default true)\n"), std::string::npos) << u;
}

// Each row's wanted options start as a copy of d and change only what its arguments name, so a
// compared field that the parser alters by mistake fails too.
TEST(FlagsTest, ParsesValuesOverTheDefaults) {
  const Options d = MachineDefaults();
  // The wanted options are built by lambdas called on the spot, because each is a copy of d with
  // assignments made to it.
  struct {
    std::vector<std::string> args;
    Options want;
  } cases[] = {
      {{"card"},
       [&] {
         Options o = d;
         o.args = {"card"};
         return o;
       }()},
      {{"-o", "run.csv", "--model=m.onnx", "-lib", "ort.so", "--t", "3", "-coreml", "--gpu",
        "-readonly", "-j=0x10", "-b", "0b11", "-s=0o7", "card"},
       [&] {
         // One or two dashes mean the same, and a value may follow "=" or be the next argument.
         // Whole numbers take base prefixes: 0x10 is 16, 0b11 is 3 and 0o7 is 7.
         Options o = d;
         o.output = "run.csv";
         o.model = "m.onnx";
         o.lib = "ort.so";
         o.threads = 3;
         o.coreml = o.gpu = o.readonly = true;
         o.readers = 16;
         o.batch = 3;
         o.sessions = 7;
         o.args = {"card"};
         return o;
       }()},
      // The last value wins; "=" may give an empty text or a boolean false.
      {{"-o", "a.csv", "-o=", "-gpu", "-gpu=false", "-readonly=T", "card"},
       [&] {
         // The gpu field is not set here because "-gpu=false" undoes the "-gpu" before it, which
         // leaves the default.
         Options o = d;
         o.output = "";
         o.readonly = true;
         o.args = {"card"};
         return o;
       }()},
      // A text option takes the next argument even when it starts with "-".
      {{"-o", "-b", "card"},
       [&] {
         // Here "-b" is used up as the file name, so batch keeps its default and "card" is still
         // the folder.
         Options o = d;
         o.output = "-b";
         o.args = {"card"};
         return o;
       }()},
      {{"-j", "1_000", "-b", "-2", "card"},
       [&] {
         // An underscore may separate digits. The parser passes -2 on as it is; it sets no lower
         // bound on the batch.
         Options o = d;
         o.readers = 1000;
         o.batch = -2;
         o.args = {"card"};
         return o;
       }()},
      // "--" ends the options and is dropped; a lone "-" is an argument.
      {{"-gpu", "--", "-card"},
       [&] {
         // Without the "--", "-card" would be read as an option that does not exist.
         Options o = d;
         o.gpu = true;
         o.args = {"-card"};
         return o;
       }()},
      {{"-"},
       [&] {
         Options o = d;
         o.args = {"-"};
         return o;
       }()},
  };
  for (const auto& c : cases) {
    std::string label = ::testing::PrintToString(c.args);
    CommandLine got = ParseCommandLine(c.args, d);
    // An ASSERT leaves the test at the first row that is not a run, since its options would mean
    // nothing; the parser's text is printed to show why.
    ASSERT_EQ(got.action, CommandLine::Action::kRun) << label << "\n" << got.text;
    const Options& o = got.options;
    EXPECT_EQ(o.output, c.want.output) << label;
    EXPECT_EQ(o.model, c.want.model) << label;
    EXPECT_EQ(o.lib, c.want.lib) << label;
    EXPECT_EQ(o.threads, c.want.threads) << label;
    EXPECT_EQ(o.coreml, c.want.coreml) << label;
    EXPECT_EQ(o.gpu, c.want.gpu) << label;
    EXPECT_EQ(o.readonly, c.want.readonly) << label;
    EXPECT_EQ(o.readers, c.want.readers) << label;
    EXPECT_EQ(o.batch, c.want.batch) << label;
    EXPECT_EQ(o.sessions, c.want.sessions) << label;
    EXPECT_EQ(o.args, c.want.args) << label;
  }
}

// A run needs exactly one argument after the options. None or two give the usage alone, while a
// flag error puts one line before it. That line names the flag with a single dash however it was
// typed: "--verbose=1" is reported as -verbose. In the row ending in "-j", parsing has stopped at
// "card", so no missing value is reported.
TEST(FlagsTest, UnusableCommandLinesGiveTheParserLineThenTheUsage) {
  const Options d = MachineDefaults();
  struct {
    std::vector<std::string> args;
    std::string line;  // empty: the usage alone
  } cases[] = {
      {{}, ""},
      {{"card", "other"}, ""},
      {{"card", "-b", "4"}, ""},        // options after the folder are arguments
      {{"-gpu", "false", "card"}, ""},  // so is a boolean's value without "="
      {{"-x", "card"}, "flag provided but not defined: -x"},
      {{"--verbose=1", "card"}, "flag provided but not defined: -verbose"},
      {{"---x", "card"}, "bad flag syntax: ---x"},
      {{"-=x", "card"}, "bad flag syntax: -=x"},
      {{"--=", "card"}, "bad flag syntax: --="},
      {{"-o"}, "flag needs an argument: -o"},
      {{"card", "x", "-j"}, ""},
      {{"-j"}, "flag needs an argument: -j"},
      {{"-j", "abc", "card"}, "invalid value \"abc\" for flag -j: parse error"},
      {{"-b=", "card"}, "invalid value \"\" for flag -b: parse error"},
      {{"-j", "99999999999999999999", "card"},
       "invalid value \"99999999999999999999\" for flag -j: value out of range"},
      {{"-s", "1\t", "card"}, "invalid value \"1\\t\" for flag -s: parse error"},
      {{"-gpu=maybe", "card"}, "invalid boolean value \"maybe\" for -gpu: parse error"},
      {{"-readonly=", "card"}, "invalid boolean value \"\" for -readonly: parse error"},
  };
  for (const auto& c : cases) {
    std::string label = ::testing::PrintToString(c.args);
    CommandLine got = ParseCommandLine(c.args, d);
    EXPECT_EQ(got.action, CommandLine::Action::kUsage) << label;
    // With no error line nothing stands before the usage, not even an empty line.
    EXPECT_EQ(got.text, (c.line.empty() ? "" : c.line + "\n") + Usage(d)) << label;
  }
}

// Help ends the parsing: in the last row the unknown "-x" after "-h" goes unreported. The "no" in
// "-h=no" is ignored.
TEST(FlagsTest, HelpInAnySpellingGivesTheUsage) {
  const Options d = MachineDefaults();
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"-h"}, {"-help"}, {"--h"}, {"--help"}, {"-h=no"}, {"-o", "x.csv", "-h", "-x"}}) {
    CommandLine got = ParseCommandLine(args, d);
    EXPECT_EQ(got.action, CommandLine::Action::kHelp) << ::testing::PrintToString(args);
    // The usage shows the defaults passed in, so the "-o x.csv" parsed before "-h" does not appear
    // as a default.
    EXPECT_EQ(got.text, Usage(d)) << ::testing::PrintToString(args);
  }
  // A flag error before the request wins, and "-h" as the folder is no request.
  EXPECT_EQ(ParseCommandLine(std::vector<std::string>{"-x", "-h"}, d).action,
            CommandLine::Action::kUsage);
  // After "--" the "-h" is an ordinary argument, here the one folder that a run needs.
  EXPECT_EQ(ParseCommandLine(std::vector<std::string>{"--", "-h"}, d).action,
            CommandLine::Action::kRun);
}

}  // namespace
}  // namespace velt::classify
