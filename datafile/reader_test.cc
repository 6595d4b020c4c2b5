// Tests of the annotation file reader in both modes, as tables over small
// files: what each mode returns and the warning lines of the lenient mode.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "base/os.h"
#include "datafile/data_file.h"
#include "testing/datafile_temp_dir.h"

namespace velt::datafile {
namespace {

// Uses the JSON encoder, so expected lines show a number in the form a written file has: 2.5 stays
// "2.5". A value the encoder refuses, such as NaN, becomes "?" and makes the comparison fail
// instead of crashing the test.
std::string Text(double d) {
  Result<std::string> s = json::Encode(json::Value::Number(d));
  return s ? *s : "?";
}

// Turns the members without a field of their own into one JSON object after " +", so a metadata
// member x of 1 gives ` +{"x":1}`. An empty map gives no text, which lets Describe append the
// result without a check.
std::string ExtraText(const ExtraMap& extra) {
  if (extra.empty()) return "";
  std::vector<json::Member> members;
  for (const auto& [name, value] : extra) members.push_back({name, value});
  Result<std::string> s = json::Encode(json::Value::Object(members));
  return " +" + (s ? *s : "?");
}

// A DataFile as one line that shows every field that is not at its zero
// value: {Operator:velt +{extra}} [start end low high ("species" certainty
// filter:f ... +{extra})] ...; "{?}" marks metadata the reader could not take.
std::string Describe(const DataFile& f) {
  std::string s = "{";
  // The mark does not end the description, and fields still set would follow it. An expected "{?}"
  // therefore also proves that nothing was kept from unreadable metadata, not even an Operator
  // that was fine by itself.
  if (f.meta_unreadable) s += "?";
  std::string meta;
  if (!f.meta.operator_name.empty()) meta += " Operator:" + f.meta.operator_name;
  if (!f.meta.reviewer.empty()) meta += " Reviewer:" + f.meta.reviewer;
  // Compares with zero, not for a positive value, so that a Duration of -3 shows up although the
  // writer would leave it out.
  if (f.meta.duration != 0) meta += " Duration:" + Text(f.meta.duration);
  meta += ExtraText(f.meta.extra);
  // The pieces start with a space, and dropping the first character gives "{Operator:velt}". The
  // check for empty is needed because substr(1) throws on an empty string.
  s += meta.empty() ? "" : meta.substr(1);
  s += "}";
  for (const Segment& seg : f.segments) {
    // The four numbers are printed even when zero, so a value that a lenient read replaced by 0 is
    // visible: [1 0 2 3] for an end time that was an array.
    s += " [" + Text(seg.start_time) + " " + Text(seg.end_time) + " " + Text(seg.freq_low) + " " +
         Text(seg.freq_high);
    for (const Label& l : seg.labels) {
      // Species and certainty are printed in any case, with the species in quotes, so a label
      // without members still appears as ("" 0) and differs from a label that was dropped.
      s += " (" + Quote(l.species) + " " + std::to_string(l.certainty);
      if (!l.filter.empty()) s += " filter:" + l.filter;
      if (!l.call_type.empty()) s += " calltype:" + l.call_type;
      if (!l.comment.empty()) s += " comment:" + l.comment;
      if (l.bookmark) s += " bookmark";
      s += ExtraText(l.extra) + ")";
    }
    s += "]";
  }
  return s;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains the searched
  // string is not replaced again. The searched string must not be empty: it would be found at
  // every position and the loop would not end.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

// The reader's own message for a number beyond the range of a double.
std::string RangeError(const char* number) {
  Result<json::Value> v = json::Parse(number);
  if (!v) return "parse failed: " + v.error().message;
  // Parsing alone lets a number such as 1e999 through, and the range check is a second step. If
  // either step behaves otherwise, the returned text says so and the case that uses it fails on
  // the comparison.
  Result<> r = json::CheckNumbers(*v);
  return r ? "accepted" : r.error().message;
}

// Takes the wording from the parser itself, so the case that uses it checks how the reader passes
// a syntax error on and does not depend on the parser's phrasing.
std::string SyntaxError(const char* text) {
  Result<json::Value> v = json::Parse(text);
  return v ? "accepted" : v.error().message;
}

// Read is public because RunCases, a free function, calls it on the running test.
class ReaderTest : public TempDirTest {
 public:
  // The outcome of reading text from a file: Describe() of the result, or
  // "error: " and the message; PATH in messages stands for the file's path.
  std::string Read(const std::string& text, bool strict, std::string* warnings = nullptr) {
    // The name is the same on every call, so a later read in the same test replaces the text of
    // the one before.
    std::filesystem::path p = WriteDataFile("IMG_1.JPG.data", text);
    std::ostringstream out;
    Result<DataFile> f = ParseDataFile(p, strict, out);
    // Stored before the result is looked at, so a read that fails hands back its warnings too.
    // RunCases needs this to check that a failing strict read printed nothing.
    if (warnings != nullptr) *warnings = Replace(out.str(), os::PathText(p), "PATH");
    if (!f) return "error: " + Replace(f.error().message, os::PathText(p), "PATH");
    // Checked here because Describe leaves the path out, so no expected line could show a wrong
    // one.
    EXPECT_EQ(f->file_path, p);
    return Describe(*f);
  }
};

// The tables fill these members by position, so their order must stay as it is: swapping strict
// and lenient would still compile and exchange the expectations.
struct ReadCase {
  const char* name;
  std::string text;
  std::string strict;    // outcome of the strict read
  std::string lenient;   // outcome of the lenient read
  std::string warnings;  // what the lenient read printed
};

// Reads every text twice, strict first, and requires the strict read to print nothing whatever its
// outcome. The checks do not stop the test, so one run reports all rows that fail, by name and
// mode.
void RunCases(ReaderTest& t, const std::vector<ReadCase>& cases) {
  for (const ReadCase& c : cases) {
    std::string strict_warnings;
    EXPECT_EQ(t.Read(c.text, true, &strict_warnings), c.strict) << c.name << " (strict)";
    EXPECT_EQ(strict_warnings, "") << c.name << " (strict)";
    std::string warnings;
    EXPECT_EQ(t.Read(c.text, false, &warnings), c.lenient) << c.name << " (lenient)";
    EXPECT_EQ(warnings, c.warnings) << c.name << " (lenient)";
  }
}

// Faults of the top level fail the lenient read just like the strict one, with no warning and
// without the path in the message. A top-level null counts as an empty array, while metadata
// without segments is a complete file.
TEST_F(ReaderTest, TopLevel) {
  const std::string not_array = "error: parse JSON: cannot read object as an array";
  const std::string empty = "error: empty .data file";
  const std::string broken = "error: parse JSON: " + SyntaxError("[{}");
  RunCases(
      *this,
      {
          {"an object", R"({"Operator":"velt"})", not_array, not_array, ""},
          {"a number", "5", "error: parse JSON: cannot read number as an array",
           "error: parse JSON: cannot read number as an array", ""},
          {"empty array", " [ ] ", empty, empty, ""},
          {"null", "null\n", empty, empty, ""},
          {"unfinished text", "[{}", broken, broken, ""},
          {"metadata only", R"([{"Operator":"velt"}])", "{Operator:velt}", "{Operator:velt}", ""},
          {"the image file",
           R"([{"Height":3000,"Media":"image","Operator":"velt","Width":4000},)"
           R"([0,4000,0,3000,[{"certainty":87,"filter":"velt-forest","species":"fox"}]]])",
           R"({Operator:velt +{"Height":3000,"Media":"image","Width":4000}} [0 4000 0 3000 ("fox" 87 filter:velt-forest)])",
           R"({Operator:velt +{"Height":3000,"Media":"image","Width":4000}} [0 4000 0 3000 ("fox" 87 filter:velt-forest)])",
           ""},
      });
}

TEST_F(ReaderTest, PartsBeyondTheLimitRefuseTheFile) {
  // Each text holds exactly the limit and then one more; the texts at the
  // limit read, the others fail in both modes before anything is built.
  auto list = [](const std::string& item, size_t n) {
    // Joins n copies of the item with commas and none in front, so n = 3 and "{}" give {},{},{}.
    std::string s;
    for (size_t i = 0; i < n; ++i) s += (i ? "," : "") + item;
    return s;
  };
  auto members = [](size_t n) {
    std::string s;
    // The names are numbered, as in "m0":0,"m1":0, so that no member repeats another and the
    // object has n different members.
    for (size_t i = 0; i < n; ++i) s += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":0";
    return s;
  };
  // Taken from the header, so that both the texts and the expected messages follow a change of the
  // limit.
  const size_t n = kMaxDataFileParts;
  const std::string limit = std::to_string(n);
  struct {
    const char* name;
    // Builds the text for a given count, so the one at the limit and the one just beyond it differ
    // in nothing but that count.
    std::function<std::string(size_t)> text;
    std::string error;
  } cases[] = {
      {"segments", [&](size_t k) { return "[{}," + list("[0,1,0,1,[]]", k) + "]"; },
       "more than " + limit + " segments"},
      {"labels over two segments",
       [&](size_t k) {
         // The limit on labels holds for the file as a whole. A count of 7 is split into 3 and 4,
         // so neither segment comes near the limit alone and only the sum can pass it. The second
         // half consists of nulls, which count as labels too.
         return "[{},[0,1,0,1,[" + list("{}", k / 2) + "]],[0,1,0,1,[" + list("null", k - k / 2) +
                "]]]";
       },
       "more than " + limit + " labels"},
      {"members of the metadata", [&](size_t k) { return "[{" + members(k) + "}]"; },
       "an object of more than " + limit + " members"},
      {"members of a label", [&](size_t k) { return "[{},[0,1,0,1,[{" + members(k) + "}]]]"; },
       "an object of more than " + limit + " members"},
  };
  for (const auto& c : cases) {
    for (bool strict : {true, false}) {
      // Only the start of the outcome is tested: rfind with position 0 can match nowhere but at
      // the beginning. The description of so many parts is not compared.
      EXPECT_EQ(Read(c.text(n), strict).rfind("error", 0), std::string::npos) << c.name;
      // The message names the file but no segment, and it is the same in both modes: a lenient
      // read does not skip the surplus parts.
      EXPECT_EQ(Read(c.text(n + 1), strict), "error: PATH: " + c.error) << c.name;
    }
  }
}

TEST_F(ReaderTest, MissingFileGivesTheReadError) {
  std::filesystem::path p = dir_ / "absent.data";
  // Being lenient does not help with a file that cannot be opened. The system's reason is passed
  // on as it is, without a prefix from the parser.
  for (bool strict : {true, false}) {
    Result<DataFile> f = ParseDataFile(p, strict);
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().message, "open " + os::PathText(p) + ": No such file or directory");
  }
}

// Metadata does not fail a file even in strict mode: an element that is no object, or that holds a
// number out of range, is only marked, and the segments are still read. A known name with a value
// of the wrong type goes to the extra members, where a strict read of a label would fail.
TEST_F(ReaderTest, Metadata) {
  // Starts with the comma after the metadata and closes the top-level array, so "[5" becomes
  // [5,[0,1,0,1,[]]]. The segment in the result proves that reading went on.
  const std::string seg = R"(,[0,1,0,1,[]]])";
  auto same = [](const char* name, std::string text, std::string want) {
    // Gives one expected text to both modes and expects no warning, since the two do not differ on
    // metadata.
    return ReadCase{name, text, want, want, ""};
  };
  RunCases(
      *this,
      {
          same("a number", "[5" + seg, "{?} [0 1 0 1]"),
          same("a string", R"(["velt")" + seg, "{?} [0 1 0 1]"),
          same("an array", "[[]" + seg, "{?} [0 1 0 1]"),
          same("null", "[null" + seg, "{?} [0 1 0 1]"),
          same("a number beyond a double", R"([{"Operator":"velt","n":[1e999]})" + seg,
               "{?} [0 1 0 1]"),
          same("fields and the rest",
               R"([{"Operator":"velt","Reviewer":"ann","Duration":2.5,"x":{"b":1,"b":[true]}}])",
               R"({Operator:velt Reviewer:ann Duration:2.5 +{"x":{"b":[true]}}})"),
          same("names match exactly; other types stay",
               R"([{"operator":"a","Operator":5,"Reviewer":null,"Duration":"long"}])",
               R"({+{"Duration":"long","Operator":5,"Reviewer":null,"operator":"a"}})"),
          same("the later of two members wins", R"([{"Operator":"a","Operator":"b"}])",
               "{Operator:b}"),
          same("negative and zero Duration are read", R"([{"Duration":-3}])", "{Duration:-3}"),
      });
}

// A strict read stops at the first bad segment. A lenient read skips, with a warning, only what is
// no array or has fewer than five elements; a wrong number silently becomes 0 and a sixth element
// is ignored. Both modes return the segments sorted by start time.
TEST_F(ReaderTest, Segments) {
  // The metadata is element 0 of the top-level array, so the first segment has number 1 in
  // messages. Skipped segments keep their numbers: with the second and fourth bad, the warnings
  // name 2 and 4.
  const std::string head = R"([{},)";
  const std::string range = RangeError("1e999");
  RunCases(*this,
           {
               {"four elements", head + "[0,1,0,1]]",
                "error: invalid segment 1 in PATH: segment too short", "{}",
                "warning: skipping invalid segment 1 in PATH: segment too short\n"},
               {"null", head + "null]", "error: invalid segment 1 in PATH: segment too short", "{}",
                "warning: skipping invalid segment 1 in PATH: segment too short\n"},
               {"not an array", head + R"({"a":1}])",
                "error: invalid segment 1 in PATH: cannot read object as an array", "{}",
                "warning: skipping invalid segment 1 in PATH: cannot read object as an array\n"},
               {"six elements", head + R"([0,1,0,1,[],"x"]])",
                "error: invalid segment 1 in PATH: segment has 6 elements, want exactly 5",
                "{} [0 1 0 1]", ""},
               {"start time a string", head + R"(["0",1,2,3,[]]])",
                "error: invalid segment 1 in PATH: start time: expected number, got string",
                "{} [0 1 2 3]", ""},
               {"start time null", head + "[null,1,2,3,[]]]",
                "error: invalid segment 1 in PATH: start time: expected number, got null",
                "{} [0 1 2 3]", ""},
               {"end time an array", head + "[1,[2],2,3,[]]]",
                "error: invalid segment 1 in PATH: end time: expected number, got array",
                "{} [1 0 2 3]", ""},
               {"freq low an object", head + R"([1,2,{"a":1},3,[]]])",
                "error: invalid segment 1 in PATH: freq low: expected number, got object",
                "{} [1 2 0 3]", ""},
               {"freq high a boolean", head + "[1,2,3,true,[]]]",
                "error: invalid segment 1 in PATH: freq high: expected number, got boolean",
                "{} [1 2 3 0]", ""},
               {"a time beyond a double", head + "[1e999,1,2,3,[]]]",
                "error: invalid segment 1 in PATH: start time: " + range, "{} [0 1 2 3]", ""},
               {"counted from the top-level array; the later ones skipped too",
                head + R"([0,1,0,1,[]],[2,3],[4,5,6,7,[]],"x"])",
                "error: invalid segment 2 in PATH: segment too short", "{} [0 1 0 1] [4 5 6 7]",
                "warning: skipping invalid segment 2 in PATH: segment too short\n"
                "warning: skipping invalid segment 4 in PATH: cannot read string as an array\n"},
               {"sorted by start time",
                head + "[5,0,0,0,[]],[-1,1,1,1,[]],[2,2,2,2,[]],[-0.5,3,3,3,[]]]",
                "{} [-1 1 1 1] [-0.5 3 3 3] [2 2 2 2] [5 0 0 0]",
                "{} [-1 1 1 1] [-0.5 3 3 3] [2 2 2 2] [5 0 0 0]", ""},
           });
}

// A value that is no list fails the strict read, while the lenient one keeps the segment without
// labels and prints no warning. Labels are sorted by the bytes of the species, which puts "Fox"
// before "fox" and an empty species first.
TEST_F(ReaderTest, LabelLists) {
  // Leaves the segment open after its four numbers, so a row supplies the fifth element and the
  // two closing brackets.
  const std::string head = R"([{},[0,1,0,1,)";
  // Must be made from the same number as the row that uses it, here one too large on the negative
  // side.
  const std::string range = RangeError("-1e400");
  RunCases(
      *this,
      {
          {"null", head + "null]]",
           "error: invalid segment 1 in PATH: labels: expected array, got null", "{} [0 1 0 1]",
           ""},
          {"an object", head + R"({"species":"fox"}]])",
           "error: invalid segment 1 in PATH: labels: expected array, got object", "{} [0 1 0 1]",
           ""},
          {"a string", head + R"("fox"]])",
           "error: invalid segment 1 in PATH: labels: expected array, got string", "{} [0 1 0 1]",
           ""},
          // The strict read takes the whole list before its labels; the lenient
          // one drops the label that holds the number.
          {"holding a number beyond a double", head + R"([{"species":"fox"},{"x":-1e400}]]])",
           "error: invalid segment 1 in PATH: labels: " + range, R"({} [0 1 0 1 ("fox" 0)])", ""},
          {"sorted by species, capitals first",
           head + R"([{"species":"wolf"},{"species":"fox"},{"species":"Fox"},{}]]])",
           R"({} [0 1 0 1 ("" 0) ("Fox" 0) ("fox" 0) ("wolf" 0)])",
           R"({} [0 1 0 1 ("" 0) ("Fox" 0) ("fox" 0) ("wolf" 0)])", ""},
      });
}

// A strict read names the label and its first wrong field, in the reader's field order and not the
// text's. A lenient read drops only labels that are no objects; a wrong field stays at zero and
// its value goes to the extra members, without a warning. Repeated members are settled before
// types are checked, so a certainty of "x" followed by 3 passes even strictly.
TEST_F(ReaderTest, Labels) {
  // The labels go into the second segment, behind one without labels, so the 2 in the messages
  // shows that segments are counted and not just assumed to be the first.
  auto file = [](std::string labels) { return R"([{},[0,1,0,1,[]],[2,3,4,5,[)" + labels + "]]]"; };
  // Ends before the label's number, which the rows add. Labels count from 0, segments from 1.
  const std::string bad = "error: invalid segment 2 in PATH: label ";
  RunCases(
      *this,
      {
          {"a string", file(R"("fox")"),
           bad + "0: label is not an object: cannot read string as an object",
           "{} [0 1 0 1] [2 3 4 5]", ""},
          {"counted from 0, dropped alone", file(R"({"species":"fox"},5,{"species":"elk"})"),
           bad + "1: label is not an object: cannot read number as an object",
           R"({} [0 1 0 1] [2 3 4 5 ("elk" 0) ("fox" 0)])", ""},
          {"an array", file(R"([{"species":"fox"}])"),
           bad + "0: label is not an object: cannot read array as an object",
           "{} [0 1 0 1] [2 3 4 5]", ""},
          {"null is an empty label", file("null"), R"({} [0 1 0 1] [2 3 4 5 ("" 0)])",
           R"({} [0 1 0 1] [2 3 4 5 ("" 0)])", ""},
          {"every field and more",
           file(R"({"species":"fox","certainty":87.9,"filter":"velt-forest","calltype":"bark",)"
                R"("comment":"<c>","bookmark":true,"Species":"x","note":[1,{"b":1,"b":2}]})"),
           R"({} [0 1 0 1] [2 3 4 5 ("fox" 87 filter:velt-forest calltype:bark comment:<c> bookmark +{"Species":"x","note":[1,{"b":2}]})])",
           R"({} [0 1 0 1] [2 3 4 5 ("fox" 87 filter:velt-forest calltype:bark comment:<c> bookmark +{"Species":"x","note":[1,{"b":2}]})])",
           ""},
          {"certainty truncated toward zero, bookmark false",
           file(R"({"species":"a","certainty":-2.5,"bookmark":false})"),
           R"({} [0 1 0 1] [2 3 4 5 ("a" -2)])", R"({} [0 1 0 1] [2 3 4 5 ("a" -2)])", ""},
          {"the later of two members wins",
           file(R"({"species":"a","species":"b","certainty":"x","certainty":3})"),
           R"({} [0 1 0 1] [2 3 4 5 ("b" 3)])", R"({} [0 1 0 1] [2 3 4 5 ("b" 3)])", ""},
          {"certainty a string", file(R"({"species":"fox","certainty":"high"})"),
           bad + "0: field \"certainty\": expected number, got string",
           R"({} [0 1 0 1] [2 3 4 5 ("fox" 0 +{"certainty":"high"})])", ""},
          {"certainty null", file(R"({"certainty":null})"),
           bad + "0: field \"certainty\": expected number, got null",
           R"({} [0 1 0 1] [2 3 4 5 ("" 0 +{"certainty":null})])", ""},
          {"species a number", file(R"({"species":5,"certainty":1})"),
           bad + "0: field \"species\": expected string, got number",
           R"({} [0 1 0 1] [2 3 4 5 ("" 1 +{"species":5})])", ""},
          {"filter an object", file(R"({"species":"a","filter":{}})"),
           bad + "0: field \"filter\": expected string, got object",
           R"({} [0 1 0 1] [2 3 4 5 ("a" 0 +{"filter":{}})])", ""},
          {"calltype a boolean", file(R"({"calltype":false})"),
           bad + "0: field \"calltype\": expected string, got boolean",
           R"({} [0 1 0 1] [2 3 4 5 ("" 0 +{"calltype":false})])", ""},
          {"comment an array", file(R"({"comment":["a"]})"),
           bad + "0: field \"comment\": expected string, got array",
           R"({} [0 1 0 1] [2 3 4 5 ("" 0 +{"comment":["a"]})])", ""},
          {"bookmark a string", file(R"({"bookmark":"yes"})"),
           bad + "0: field \"bookmark\": expected boolean, got string",
           R"({} [0 1 0 1] [2 3 4 5 ("" 0 +{"bookmark":"yes"})])", ""},
          {"the first wrong field in field order is named", file(R"({"bookmark":1,"species":2})"),
           bad + "0: field \"species\": expected string, got number",
           R"({} [0 1 0 1] [2 3 4 5 ("" 0 +{"bookmark":1,"species":2})])", ""},
      });
}

// A lenient read keeps a wrong member under its own name, so writing the file
// back puts it where it was.
TEST_F(ReaderTest, LenientReadWritesWrongMembersBack) {
  std::filesystem::path p =
      WriteDataFile("a.data", R"([{},[0,1,0,1,[{"species":"fox","certainty":"high"}]]])");
  std::ostringstream warnings;
  Result<DataFile> f = ParseDataFile(p, false, warnings);
  ASSERT_TRUE(f) << f.error().message;
  // The field itself is zero; the text "high" is held among the label's extra members.
  EXPECT_EQ(f->segments.at(0).labels.at(0).certainty, 0);
  Result<std::string> bytes = f->Encode();
  ASSERT_TRUE(bytes) << bytes.error().message;
  // Encode first sets certainty to 0 from the field, then the extra member of that name replaces
  // it, so "high" comes back. The order changes from the input because members are written sorted
  // by name.
  EXPECT_EQ(*bytes, R"([{},[0,1,0,1,[{"certainty":"high","species":"fox"}]]])");
}

TEST_F(ReaderTest, StrictReadIsTheStrictMode) {
  // A lenient read would accept this file and keep "high" as an extra member, so the failure shows
  // which mode the short form uses. The sound first segment makes the message name segment 2.
  std::filesystem::path p = WriteDataFile(
      "a.data", R"([{},[0,1,0,1,[]],[2,3,4,5,[{"species":"fox","certainty":"high"}]]])");
  Result<DataFile> f = ParseDataFileStrict(p);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().message, "invalid segment 2 in " + os::PathText(p) +
                                   ": label 0: field \"certainty\": expected number, got string");
}

}  // namespace
}  // namespace velt::datafile
