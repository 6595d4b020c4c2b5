// Tests of the model description: its path and its reading.
#include "model/model_description.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "base/json.h"
#include "testing/temp_dir.h"

namespace velt::model {
namespace {

namespace fs = std::filesystem;

// One trailing ".onnx" is swapped for ".json", and any other path gets ".json" appended. The match
// is case-sensitive and needs the dot, so "model.ONNX" and "onnx" keep their whole text, while
// "a.onnx.onnx" loses just its last suffix.
TEST(DescriptionPath, FollowsTheModelPath) {
  struct {
    const char* model;
    const char* want;
  } cases[] = {
      {"velt.onnx", "velt.json"},
      {"models/night.onnx", "models/night.json"},
      {"model.ONNX", "model.ONNX.json"},
      {"model", "model.json"},
      {".onnx", ".json"},
      {"a.onnx.onnx", "a.onnx.json"},
      {"onnx", "onnx.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(DescriptionPath(c.model), c.want) << c.model;
}

// Each write goes to the same file name in the fixture's directory, so a second call within a test
// replaces the first description. A test that loops over cases must therefore read each one before
// writing the next.
class ReadMetaTest : public TempDirTest {
 protected:
  // Writes text as a description file and returns its path.
  std::string WriteDescription(const std::string& text) {
    fs::path p = dir_ / "model.json";
    // The stream is a temporary that dies at the end of this statement, which flushes and closes
    // the file before the path is handed out. Binary mode keeps the bytes exactly as the case
    // spells them.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
};

// Expected when a description without graph members lacks a usable rep or threshold. The tests
// compare the whole text, so a change to the reader's wording has to be made here too.
constexpr const char* kIncomplete =
    "model description: needs rep (\"empty\" first) and a threshold";

TEST_F(ReadMetaTest, ReadsACompleteDescription) {
  auto m = ReadModelDescription(WriteDescription(
      R"({"name": "v1", "members": ["a", "b"], "rep": ["empty", "deer", "fox", "hare"],)"
      R"( "threshold": 0.5})"));
  // ASSERT leaves the test on failure, so the dereferences below run on a value. The streamed part
  // is evaluated on failure alone, which matters because error() may not be called on a result
  // that holds a value.
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_EQ(m->version, "v1");
  EXPECT_EQ(m->members, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(m->classes, (std::vector<std::string>{"empty", "deer", "fox", "hare"}));
  EXPECT_EQ(m->threshold, 0.5f);
}

// A threshold has no upper limit of 1 here: 7 is accepted, as is 0.000001. Member names match in
// any letter case.
TEST_F(ReadMetaTest, AcceptedDescriptions) {
  struct {
    const char* json;
    std::vector<std::string> rep;
    float threshold;
    std::string name;
  } cases[] = {
      {R"({"rep": ["empty", "deer"], "threshold": 0.000001})", {"empty", "deer"}, 0.000001f, ""},
      {R"({"rep": ["empty", "deer"], "threshold": 7})", {"empty", "deer"}, 7.0f, ""},
      {R"({"Name": "x", "REP": ["empty", "fox"], "Threshold": 0.25})",
       {"empty", "fox"},
       0.25f,
       "x"},
      // A later "rep" replaces the earlier one whole.
      {R"({"rep": ["empty", "a"], "threshold": 1, "rep": ["empty", "b", "c"]})",
       {"empty", "b", "c"},
       1.0f,
       ""},
      // Null leaves the name and the threshold as they were.
      {R"({"name": "n", "rep": ["empty", "a"], "threshold": 0.5, "threshold": null, "name": null})",
       {"empty", "a"},
       0.5f,
       "n"},
      // Unknown members are skipped whatever they hold, even a number no
      // double can hold.
      {R"({"notes": {"x": [1e999, "y"]}, "rep": ["empty", "a"], "threshold": 0.5})",
       {"empty", "a"},
       0.5f,
       ""},
      // Other labels are not checked.
      {R"({"rep": ["empty", "empty", null], "threshold": 0.5})", {"empty", "empty", ""}, 0.5f, ""},
      // Nearest float to the decimal text: just above the midpoint between
      // 1 and the next float, it rounds up (through a double it would land
      // on the midpoint and round down to 1).
      {R"({"rep": ["empty", "a"], "threshold": 1.00000005960464477539062500001})",
       {"empty", "a"},
       std::nextafter(1.0f, 2.0f),
       ""},
  };
  for (const auto& c : cases) {
    auto m = ReadModelDescription(WriteDescription(c.json));
    ASSERT_TRUE(m) << c.json << ": " << m.error().message;
    EXPECT_EQ(m->classes, c.rep) << c.json;
    EXPECT_EQ(m->threshold, c.threshold) << c.json;
    // The JSON member "name" ends up in version, and a description without it leaves version empty
    // rather than failing.
    EXPECT_EQ(m->version, c.name) << c.json;
  }
}

// Absent or unusable values share kIncomplete, while a value of the wrong kind gets a message
// naming the member. A null rep clears an earlier list, unlike a null name or threshold, which
// keeps the earlier value. The float's range splits the number cases: 1e-50 becomes 0 and counts
// as no threshold, but 1e39 exceeds the largest float, about 3.4e38, and gets its own error.
TEST_F(ReadMetaTest, RejectedDescriptions) {
  struct {
    const char* json;
    std::string want;
  } cases[] = {
      {R"({"rep": ["empty"], "threshold": 0.5})", kIncomplete},
      {R"({"rep": ["Empty", "deer"], "threshold": 0.5})", kIncomplete},
      {R"({"threshold": 0.5})", kIncomplete},
      {R"({"rep": null, "threshold": 0.5})", kIncomplete},
      {R"({"rep": ["empty", "deer"], "threshold": 0.5, "rep": null})", kIncomplete},
      {R"({"rep": ["empty", "deer"]})", kIncomplete},
      {R"({"rep": ["empty", "deer"], "threshold": null})", kIncomplete},
      {R"({"rep": ["empty", "deer"], "threshold": 0})", kIncomplete},
      {R"({"rep": ["empty", "deer"], "threshold": -0.5})", kIncomplete},
      {R"({"rep": ["empty", "deer"], "threshold": 1e-50})", kIncomplete},  // rounds to zero
      {"null", kIncomplete},
      {R"({"rep": ["empty", "deer"], "threshold": "0.5"})",
       R"(model description: "threshold" is a string, not a number)"},
      {R"({"rep": ["empty", "deer"], "threshold": 1e39})",
       R"(model description: "threshold" 1e39 does not fit a 32-bit float)"},
      {R"({"rep": ["empty", 3], "threshold": 0.5})",
       R"(model description: "rep" item 1 is a number, not a string)"},
      {R"({"name": 1, "rep": ["empty", "deer"], "threshold": 0.5})",
       R"(model description: "name" is a number, not a string)"},
      {R"({"members": "a", "rep": ["empty", "deer"], "threshold": 0.5})",
       R"(model description: "members" is a string, not a list of strings)"},
      {R"(["empty", "deer"])", "model description: the description is an array, not an object"},
      // The first wrong value in document order is reported, also when a
      // later member would set the field right.
      {R"({"threshold": true, "rep": [{}], "threshold": 0.5, "rep": ["empty", "a"]})",
       R"(model description: "threshold" is a boolean, not a number)"},
  };
  for (const auto& c : cases) {
    auto m = ReadModelDescription(WriteDescription(c.json));
    ASSERT_FALSE(m) << c.json;
    EXPECT_EQ(m.error().message, c.want) << c.json;
  }
}

TEST_F(ReadMetaTest, DescriptionsOfTheGraphsInputAndOutput) {
  // These pieces carry no outer braces, so that each case can join them with other members into
  // one object.
  const std::string in = R"("input": {"width": 640, "height": 640, "resize": "letterbox"})";
  const std::string det = R"("output": {"kind": "yolov8", "categories": ["animal", "person"]})";
  const std::string logits = R"("output": {"kind": "logits"}, "empty": "blank")";
  // A detector needs no rep; a classifier's empty label may be anywhere.
  auto m = ReadModelDescription(WriteDescription("{" + in + ", " + det + R"(, "threshold": 0.2})"));
  ASSERT_TRUE(m) << m.error().message;
  ASSERT_TRUE(m->io);
  EXPECT_TRUE(m->io->output.IsDetector());
  // "animal" gets no class of its own because its best box decides the "empty" score, so the two
  // categories give "empty" and "person".
  EXPECT_EQ(m->classes, (std::vector<std::string>{"empty", "person"}));
  m = ReadModelDescription(WriteDescription("{" + in + ", " + logits +
                                            R"(, "rep": ["deer", "blank"], "threshold": 0.5})"));
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_EQ(m->io->empty_label, "blank");
  // labels keeps the order of the graph's scores, whereas classes puts "empty" first. Score 0
  // ("deer") thus belongs to class 1 and score 1 ("blank") to class 0.
  EXPECT_EQ(m->labels, (std::vector<std::string>{"deer", "blank"}));
  EXPECT_EQ(m->classes, (std::vector<std::string>{"empty", "deer"}));
  // With none of "input", "output", "empty" and "columns" present, ReadModelIo yields nullopt, and
  // io stays unset in a description that is otherwise accepted.
  EXPECT_FALSE(ReadModelDescription(WriteDescription(R"({"rep": ["empty", "deer"],)"
                                                     R"( "threshold": 0.5})"))
                   ->io);
  // A rep of just "blank" contains the empty label and so passes ReadModelIo, but is still refused
  // for having no other label. Its message leaves out the "empty" first rule, since with graph
  // members the empty label may stand anywhere.
  struct {
    std::string json;
    const char* want;
  } cases[] = {
      {"{" + in + ", " + det + "}", "model description: needs a threshold"},
      {"{" + in + ", " + logits + R"(, "rep": ["blank"], "threshold": 0.5})",
       "model description: needs rep and a threshold"},
      {R"({"input": {"width": 640}, )" + det + R"(, "threshold": 0.2})",
       "model description: \"input\".\"height\" is missing"},
  };
  for (const auto& c : cases) {
    auto bad = ReadModelDescription(WriteDescription(c.json));
    ASSERT_FALSE(bad) << c.json;
    EXPECT_EQ(bad.error().message, c.want) << c.json;
  }
}

TEST_F(ReadMetaTest, InvalidJsonCarriesTheReadersMessage) {
  for (const char* json : {R"({"rep": ["empty", "deer"], "threshold": 0.5} x)",
                           R"({"rep": ["empty", "deer"], "threshold": 0.5)"}) {
    // The expected text is taken from the parser itself, so this test pins the prefix and the
    // passing on of the message, not the parser's wording. The inputs are text after the closing
    // brace and a missing brace.
    auto parsed = json::Parse(json);
    ASSERT_FALSE(parsed) << json;
    auto m = ReadModelDescription(WriteDescription(json));
    ASSERT_FALSE(m) << json;
    EXPECT_EQ(m.error().message, "model description: " + parsed.error().message) << json;
  }
}

TEST_F(ReadMetaTest, MissingFile) {
  std::string path = (dir_ / "absent.json").string();
  auto m = ReadModelDescription(path);
  ASSERT_FALSE(m);
  // The tail is the system's text for a file that does not exist, so this comparison depends on
  // the platform's wording.
  EXPECT_EQ(m.error().message, "model description: open " + path + ": No such file or directory");
}

}  // namespace
}  // namespace velt::model
