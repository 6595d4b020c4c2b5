/*
 * Checks how arguments become options or a message, and the velt command that is printed for the
 * user. Whole texts are compared, so a changed word, blank or order fails. The wording of the
 * usage text is pinned by one test; the error cases build theirs from TuneUsage and check only the
 * line in front of it. The printed command goes full circle: VeltCommand writes it, ShellWords
 * splits it as a shell would, and ParseVeltLine must read the same settings back.
 */
#include "tune/command_line.h"

#include <gtest/gtest.h>

#include "base/os.h"
#include "tune/velt_calls.h"

namespace velt::tune {
namespace {

// Stands in for the installed paths, which appear word for word in the expected usage text; a
// change here must be made there too.
TuneOptions Defaults() {
  TuneOptions d;
  d.model = "/opt/velt/velt.onnx";
  d.lib = "/opt/velt/libonnxruntime.so";
  return d;
}

TuneCommandLine Parse(std::vector<std::string> args) {
  return ParseTuneCommandLine(args, Defaults());
}

TEST(CommandLineTest, UsageLikeVelts) {
  // The options come sorted by name, although Register adds -model first. -card shows no default
  // because its default is empty.
  EXPECT_EQ(
      TuneUsage(Defaults()),
      "usage: velt-tune [flags]\n"
      "  -card string\n"
      "    \ta folder or SD card of JPEGs to measure on (read only); none: generated pictures\n"
      "  -lib string\n"
      "    \tONNX Runtime shared library, as velt's -lib (default \"/opt/velt/libonnxruntime.so\")\n"
      "  -model string\n"
      "    \tmodel graph (NAME.json beside it), as velt's -model (default \"/opt/velt/velt.onnx\")\n"
      "  -seconds int\n"
      "    \tabout how long the measurements take (default 30)\n"
      "  -size string\n"
      "    \tWIDTHxHEIGHT of the generated pictures, without -card (default \"1920x1080\")\n");
}

TEST(CommandLineTest, Values) {
  // Mixes the accepted forms: one dash or two, and the value after "=" or as the next argument.
  // 0x10 checks that numbers may be hexadecimal, giving 16.
  TuneCommandLine c = Parse({"-card", "/media/SD", "--seconds=0x10", "-size", "4000x3000",
                             "-model=m.onnx", "-lib", "l.so"});
  ASSERT_EQ(c.action, TuneCommandLine::Action::kRun) << c.text;
  EXPECT_EQ(c.options.card, "/media/SD");
  EXPECT_EQ(c.options.seconds, 16);
  EXPECT_EQ(c.options.width, 4000);
  EXPECT_EQ(c.options.height, 3000);
  EXPECT_EQ(c.options.model, "m.onnx");
  EXPECT_EQ(c.options.lib, "l.so");

  // Right at velt's pixel limit.
  TuneCommandLine largest = Parse({"-size", "14142x14142"});
  // 14142 x 14142 is 199996164 pixels, just under 200 million. One more column makes 200010306,
  // which the refused 14143x14142 in the next test covers.
  ASSERT_EQ(largest.action, TuneCommandLine::Action::kRun) << largest.text;
  EXPECT_EQ(largest.options.width, 14142);

  TuneCommandLine none = Parse({});
  ASSERT_EQ(none.action, TuneCommandLine::Action::kRun);
  EXPECT_EQ(none.options.card, "");
  EXPECT_EQ(none.options.seconds, 30);
  EXPECT_EQ(none.options.width, 1920);
  EXPECT_EQ(none.options.height, 1080);
}

TEST(CommandLineTest, HelpAndUnusableLines) {
  for (const char* h : {"-h", "-help", "--h", "--help"}) {
    TuneCommandLine c = Parse({h});
    EXPECT_EQ(c.action, TuneCommandLine::Action::kHelp) << h;
    EXPECT_EQ(c.text, TuneUsage(Defaults())) << h;
  }
  // The lines up to "parse error" come from the shared parser; "below 1" and the -size messages
  // come from ParseTuneCommandLine. The last two cases leave a positional argument, which gets the
  // usage without a line.
  struct {
    std::vector<std::string> args;
    std::string line;  // before the usage; empty: the usage alone
  } cases[] = {
      {{"-x"}, "flag provided but not defined: -x"},
      {{"---card", "c"}, "bad flag syntax: ---card"},
      {{"-card"}, "flag needs an argument: -card"},
      {{"-seconds", "ten"}, "invalid value \"ten\" for flag -seconds: parse error"},
      {{"-seconds", "0"}, "invalid value \"0\" for flag -seconds: below 1"},
      {{"-seconds=-3"}, "invalid value \"-3\" for flag -seconds: below 1"},
      {{"-size", "1920"}, "invalid value \"1920\" for flag -size: not WIDTHxHEIGHT"},
      {{"-size", "1920x1080x3"}, "invalid value \"1920x1080x3\" for flag -size: not WIDTHxHEIGHT"},
      {{"-size", "0x1080"}, "invalid value \"0x1080\" for flag -size: not WIDTHxHEIGHT"},
      // Just above velt's pixel limit, and far above it.
      {{"-size", "14143x14142"},
       "invalid value \"14143x14142\" for flag -size: more than the 200 megapixels velt reads"},
      {{"-size", "65500x65500"},
       "invalid value \"65500x65500\" for flag -size: more than the 200 megapixels velt reads"},
      {{"card"}, ""},
      {{"-card", "c", "extra"}, ""},
  };
  for (const auto& k : cases) {
    TuneCommandLine c = Parse(k.args);
    EXPECT_EQ(c.action, TuneCommandLine::Action::kUsage) << k.args[0];
    EXPECT_EQ(c.text, (k.line.empty() ? "" : k.line + "\n") + TuneUsage(Defaults())) << k.args[0];
  }
}

// The words of a POSIX shell line with single quotes, as the shell splits
// them.
std::vector<std::string> ShellWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  // any tells that a word has begun, even an empty one: '' yields an empty word, while several
  // spaces in a row yield none.
  bool quoted = false, escaped = false, any = false;
  for (char c : line) {
    if (escaped) {
      word += c;
      escaped = false;
    } else if (c == '\'') {
      quoted = !quoted;
      any = true;
    } else if (c == '\\' && !quoted) {
      // Inside quotes a backslash is an ordinary character. In 'card'\''s' the first part is
      // closed, the escaped quote is added, and the reopened part joins on, giving the single word
      // card's.
      escaped = true;
    } else if (c == ' ' && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

TEST(CommandLineTest, ThePrintedVeltLineParsesWithVeltsParser) {
  struct {
    std::string card, model;
    Settings settings;
    std::string want;
  } cases[] = {
      {"/media/SD", "", {2, 1, 6, 1}, "velt -j 2 -t 1 -s 6 -b 1 /media/SD"},
      {"", "", {14, 1, 1, 4}, "velt -j 14 -t 1 -s 1 -b 4 CARD"},
      {"/media/my card's",
       "m.onnx",
       {1, 2, 7, 1},
       "velt -model m.onnx -j 1 -t 2 -s 7 -b 1 '/media/my card'\\''s'"},
      {"-dash", "", {3, 4, 3, 1}, "velt -j 3 -t 4 -s 3 -b 1 -- -dash"},
  };
  for (const auto& k : cases) {
    TuneOptions o = Defaults();
    o.card = k.card;
    // An empty model keeps the default, and the wanted line then has no -model.
    if (!k.model.empty()) o.model = k.model;
    const std::string line = VeltCommand(k.settings, o, Defaults());
    EXPECT_EQ(line, k.want);
    std::vector<std::string> words = ShellWords(line);
    ASSERT_EQ(words[0], "velt");
    words.erase(words.begin());
    // Parsing with exactly the cores the settings need makes WithinCores check the tightest limit
    // they must fit.
    const int cores = static_cast<int>(k.settings.Cores());
    Result<Settings> parsed = ParseVeltLine(words, cores);
    ASSERT_TRUE(parsed) << line << ": " << parsed.error().message;
    EXPECT_EQ(*parsed, k.settings) << line;
    EXPECT_TRUE(WithinCores(*parsed, cores)) << line;
    // After splitting, the card must come out as it was given, with its quoting undone and a
    // leading dash kept.
    EXPECT_EQ(words.back(), k.card.empty() ? "CARD" : k.card) << line;
  }
  // A card with clips: velt -video, which the parser takes too.
  TuneOptions o = Defaults();
  o.card = "/media/SD";
  const std::string line = VeltCommand({2, 1, 6, 1}, o, Defaults(), true);
  EXPECT_EQ(line, "velt -video -j 2 -t 1 -s 6 -b 1 /media/SD");
  std::vector<std::string> words = ShellWords(line);
  // ParseVeltLine takes the arguments without the program name.
  words.erase(words.begin());
  Result<Settings> parsed = ParseVeltLine(words, 8);
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(*parsed, (Settings{2, 1, 6, 1}));
}

}  // namespace
}  // namespace velt::tune
