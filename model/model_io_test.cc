// Tests of reading what a description says of its graph, and of the shape
// checks against a graph.
#include "model/model_io.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velt::model {
namespace {

// Pins down the contract of the description reader and of the functions that use what it read.
// Read parses a JSON text and hands it to ReadModelIo with the labels of kRep; the tests then look
// at the ModelIo, at its absence, or at the exact error message. Later tests fill ModelIo,
// ModelInput and ModelOutput by hand, so that MapScores, ClassifierRow and the shape checks run
// without any JSON. The error texts are compared whole, so rewording a message in the reader or
// the checks means changing it here too.
const std::vector<std::string> kRep = {"deer", "blank", "fox"};

// The outer Result tells a bad description from a good one; the inner optional is unset when a
// good one says nothing of a graph.
Result<std::optional<ModelIo>> Read(const std::string& text) {
  auto doc = json::Parse(text);
  EXPECT_TRUE(doc) << text;
  return ReadModelIo(*doc, kRep);
}

TEST(ModelIo, AbsentMembersLeaveTheDescriptionAsItWas) {
  // The first text has members, but none that speaks of the graph, so it counts as absent just as
  // null and an empty object do.
  for (const char* text :
       {R"({"rep": ["empty", "deer"], "threshold": 0.5, "notes": 1})", "null", "{}"}) {
    auto io = Read(text);
    ASSERT_TRUE(io) << io.error().message;
    EXPECT_FALSE(io->has_value()) << text;
  }
  EXPECT_TRUE(ModelInput().IsRedGreenFrame());
  // The default frame is 2 planes x 910 x 512 x 1 byte = 931840.
  EXPECT_EQ(ModelInput().FrameBytes(), size_t{931840});
}

TEST(ModelIo, ReadsADetector) {
  // "OUTPUT" and "Kind" are spelt in another case than in the other tests and must still be found,
  // so member names match whatever their case.
  auto io = Read(R"({"input": {"tensor": "images", "planes": "rgb", "width": 1280,
      "height": 640, "resize": "letterbox", "pad": 114, "layout": "nchw", "type": "float32",
      "scale": 0.00392156862745098},
    "OUTPUT": {"tensor": "output", "Kind": "yolov5",
      "categories": ["animal", "person", "vehicle"], "min_confidence": 0.1, "nms_iou": 0.5},
    "columns": ["person"]})");
  ASSERT_TRUE(io) << io.error().message;
  ASSERT_TRUE(io->has_value());
  const ModelIo& m = **io;
  EXPECT_EQ(m.input.tensor, "images");
  EXPECT_EQ(m.input.planes, Planes::kRGB);
  EXPECT_EQ(m.input.resize, ResizeMode::kLetterbox);
  EXPECT_EQ(m.input.element, Element::kFloat32);
  // The decimal in the text has to narrow to the same float as 1 / 255.0, since EXPECT_EQ allows
  // no tolerance.
  EXPECT_EQ(m.input.scale, static_cast<float>(1 / 255.0));
  // 3 planes of 1280 x 640 float32 values at 4 bytes each, 9830400 bytes.
  EXPECT_EQ(m.input.FrameBytes(), size_t{3 * 1280 * 640 * 4});
  // The argument is the batch size, and nchw puts the height, 640, before the width.
  EXPECT_EQ(m.input.Shape(2), (std::vector<int64_t>{2, 3, 640, 1280}));
  EXPECT_EQ(m.output.kind, OutputKind::kYolov5);
  EXPECT_EQ(m.output.categories, (std::vector<std::string>{"animal", "person", "vehicle"}));
  EXPECT_EQ(m.output.min_confidence, 0.1f);
  EXPECT_EQ(m.output.nms_iou, 0.5f);
  EXPECT_EQ(m.columns, (std::vector<std::string>{"person"}));
}

TEST(ModelIo, ReadsAClassifierWithItsDefaults) {
  // Planes, resize, type and scale are left out to show the reader's own defaults. They differ
  // from those of a bare ModelInput, which is the red-green frame. "empty" has to be given,
  // because the label assumed without it, "empty", is not in kRep.
  auto io = Read(R"({"input": {"width": 224, "height": 224, "layout": "nhwc",
      "mean": [0.485, 0.456, 0.406], "std": [0.229, 0.224, 0.225]},
    "output": {"kind": "logits"}, "empty": "blank"})");
  ASSERT_TRUE(io) << io.error().message;
  const ModelIo& m = **io;
  EXPECT_EQ(m.input.tensor, "");
  EXPECT_EQ(m.input.planes, Planes::kRGB);
  EXPECT_EQ(m.input.resize, ResizeMode::kStretch);
  EXPECT_EQ(m.input.element, Element::kFloat32);
  EXPECT_EQ(m.input.scale, 1.0f);
  EXPECT_EQ(m.input.std[2], 0.225f);
  // With nhwc the 3 planes move to the last place; the batch stays first.
  EXPECT_EQ(m.input.Shape(1), (std::vector<int64_t>{1, 224, 224, 3}));
  EXPECT_EQ(m.output.tensor, "");
  EXPECT_EQ(m.empty_label, "blank");
  // Unset columns mean one column for each label, as the first map in ScoresMapToTheTableClasses
  // shows.
  EXPECT_FALSE(m.columns.has_value());
}

TEST(ModelIo, ErrorsNameTheMember) {
  // Valid fragments from which many cases are built, so that such a case fails for the one member
  // it adds or leaves out. Input and classifier output alone are still refused, for want of an
  // empty label that is in kRep.
  const std::string in = R"("input": {"width": 64, "height": 64})";
  const std::string out = R"("output": {"kind": "logits"})";
  const std::string det = R"("output": {"kind": "yolov8", "categories": ["animal", "person"]})";
  // Items are counted from 0 in the messages: a "std" of 1, 0, 1 fails at item 1. The last case
  // uses the one input that crop-box accepts, 910 x 512 rg as uint8, so that only the detector can
  // be the reason for refusal.
  struct {
    std::string json;
    const char* want;
  } cases[] = {
      {"{" + out + "}", "\"input\" is missing"},
      {"{" + in + "}", "\"output\" is missing"},
      {R"({"empty": "blank"})", "\"input\" is missing"},
      {R"({"input": {"height": 64}, )" + out + "}", "\"input\".\"width\" is missing"},
      {R"({"input": {"width": 64}, )" + out + "}", "\"input\".\"height\" is missing"},
      {R"({"input": {"width": 64.5, "height": 64}, )" + out + "}",
       "\"input\".\"width\" is 64.5, not a whole number from 1 to 8192"},
      {R"({"input": {"width": "64", "height": 64}, )" + out + "}",
       "\"input\".\"width\" is a string, not a number"},
      {R"({"input": [64, 64], )" + out + "}", "\"input\" is an array, not an object"},
      {R"({"input": {"width": 64, "height": 64, "resize": "fit"}, )" + out + "}",
       "\"input\".\"resize\" is \"fit\", not one of crop-box, stretch, letterbox, centre-crop"},
      {R"({"input": {"width": 64, "height": 64, "resize": "crop-box"}, )" + out + "}",
       "\"input\".\"resize\" crop-box takes only the planes rg of 910 x 512 as uint8 nchw"},
      {R"({"input": {"width": 64, "height": 64, "layout": "chw"}, )" + out + "}",
       "\"input\".\"layout\" is \"chw\", not one of nchw, nhwc"},
      {R"({"input": {"width": 64, "height": 64, "type": "uint8", "scale": 2}, )" + out + "}",
       "\"input\".\"scale\" needs \"type\" float32"},
      {R"({"input": {"width": 64, "height": 64, "mean": [1, 2]}, )" + out + "}",
       "\"input\".\"mean\" has 2 numbers, not one for each of 3 planes"},
      {R"({"input": {"width": 64, "height": 64, "std": [1, 0, 1]}, )" + out + "}",
       "\"input\".\"std\" item 1 is 0"},
      {R"({"input": {"width": 64, "height": 64, "pad": 256}, )" + out + "}",
       "\"input\".\"pad\" is 256, not a whole number from 0 to 255"},
      {"{" + in + R"(, "output": {}})", "\"output\".\"kind\" is missing"},
      {"{" + in + R"(, "output": {"kind": "ssd"}})",
       "\"output\".\"kind\" is \"ssd\", not one of probabilities, logits, yolov5, yolov8"},
      {"{" + in + R"(, "output": {"kind": "yolov5"}})", "\"output\".\"categories\" is missing"},
      {"{" + in + R"(, "output": {"kind": "yolov5", "categories": ["person"]}})",
       "\"output\".\"categories\" needs \"animal\""},
      {"{" + in + R"(, "output": {"kind": "yolov5", "categories": ["animal", "animal"]}})",
       "\"output\".\"categories\" holds \"animal\" twice"},
      {"{" + in + R"(, "output": {"kind": "logits", "categories": ["animal"]}})",
       "\"output\".\"categories\" is for yolov5 and yolov8; a classifier's labels are rep"},
      {"{" + in + R"(, "output": {"kind": "yolov8", "categories": ["animal"], "nms_iou": 0}})",
       "\"output\".\"nms_iou\" is 0, not a number from 0.01 to 1"},
      {"{" + in + ", " + out + "}", "\"empty\" \"empty\" is not in rep"},
      {"{" + in + ", " + out + R"(, "empty": "none"})", "\"empty\" \"none\" is not in rep"},
      {"{" + in + ", " + det + R"(, "empty": "blank"})",
       "\"empty\" is for classifiers; a detector's empty is no animal box"},
      {"{" + in + ", " + out + R"(, "empty": "blank", "columns": ["cat"]})",
       "\"columns\" \"cat\" is not in rep"},
      {"{" + in + ", " + out + R"(, "empty": "blank", "columns": ["blank"]})",
       "\"columns\" \"blank\" has its column already"},
      {"{" + in + ", " + out + R"(, "empty": "blank", "columns": ["fox", "fox"]})",
       "\"columns\" holds \"fox\" twice"},
      {"{" + in + ", " + det + R"(, "columns": ["animal"]})",
       "\"columns\" \"animal\" has its column already"},
      {"{" + in + ", " + det + R"(, "columns": ["vehicle"]})",
       "\"columns\" \"vehicle\" is not in \"output\".\"categories\""},
      {R"({"input": {"width": 910, "height": 512, "planes": "rg", "type": "uint8",
          "resize": "crop-box"}, )" +
           det + "}",
       "\"input\".\"resize\" crop-box is not for detectors"},
  };
  for (const auto& c : cases) {
    auto io = Read(c.json);
    // A case that is wrongly accepted ends the test here, as error() may only be asked of a failed
    // result; a wrong message lets the remaining cases run.
    ASSERT_FALSE(io) << c.json;
    EXPECT_EQ(io.error().message, c.want) << c.json;
  }
}

TEST(ModelIo, ScoresMapToTheTableClasses) {
  // The empty label sits in the middle, at index 2, so that moving it to the front shifts the
  // labels before it and not those after it.
  const std::vector<std::string> rep = {"deer", "fox", "blank", "boar", "hare"};
  ModelIo io;
  io.output.kind = OutputKind::kProbabilities;
  io.empty_label = "blank";
  ScoreMap all = MapScores(io, rep);
  EXPECT_EQ(all.classes, (std::vector<std::string>{"empty", "deer", "fox", "boar", "hare"}));
  // Entry i is the column of label i: deer goes to 1, fox to 2, blank to 0, while boar and hare
  // keep 3 and 4.
  EXPECT_EQ(all.class_of, (std::vector<int>{1, 2, 0, 3, 4}));
  // The listed columns keep the order of the description, fox before deer, not that of rep; the
  // labels left over share "other".
  io.columns = std::vector<std::string>{"fox", "deer"};
  ScoreMap some = MapScores(io, rep);
  EXPECT_EQ(some.classes, (std::vector<std::string>{"empty", "fox", "deer", "other"}));
  const std::vector<float> scores = {0.1f, 0.2f, 0.3f, 0.25f, 0.15f};
  // Blank's 0.3 comes first, then fox 0.2 and deer 0.1, and boar and hare add up to 0.25 + 0.15.
  // The expected sum is written in label order because the floats are compared exactly.
  EXPECT_EQ(ClassifierRow(io, some, scores), (std::vector<float>{0.3f, 0.2f, 0.1f, 0.25f + 0.15f}));
  // Logits: the softmax, the empty label first.
  io.output.kind = OutputKind::kLogits;
  // The map used next was made without columns, so the description is put back to match it.
  io.columns.reset();
  // The exponentials are 1, 1, 2, 1, 1 with sum 6, which gives blank 2/6 and deer 1/6.
  const std::vector<float> logits = {0, 0, std::log(2.0f), 0, 0};
  std::vector<float> row = ClassifierRow(io, all, logits);
  EXPECT_FLOAT_EQ(row[0], 2.0f / 6);
  EXPECT_FLOAT_EQ(row[1], 1.0f / 6);

  ModelIo det;
  det.output.kind = OutputKind::kYolov5;
  det.output.categories = {"person", "animal", "vehicle", "bird"};
  // A detector's classes come from its categories, so rep may be empty.
  ScoreMap boxes = MapScores(det, {});
  EXPECT_EQ(boxes.classes, (std::vector<std::string>{"empty", "person", "vehicle", "bird"}));
  // Animal has no column of its own and is marked -1; the categories after it close the gap, so
  // vehicle at index 2 gets column 2.
  EXPECT_EQ(boxes.class_of, (std::vector<int>{1, -1, 2, 3}));
  det.columns = std::vector<std::string>{"person"};
  // Vehicle and bird are not listed and share column 2, behind empty and person.
  EXPECT_EQ(MapScores(det, {}).class_of, (std::vector<int>{1, -1, 2, 2}));
}

TEST(ModelIo, ShapeChecksGiveBothShapes) {
  ModelInput in;
  in.planes = Planes::kRGB;
  in.width = 1280;
  in.height = 1280;
  // A dimension of -1 is one the graph leaves free, and it matches whatever size the description
  // gives.
  const std::vector<int64_t> fixed = {1, 3, 1280, 1280}, free_batch = {-1, 3, 1280, 1280},
                             free_sides = {-1, 3, -1, -1};
  EXPECT_TRUE(CheckInputShape(in, "images", fixed));
  EXPECT_TRUE(CheckInputShape(in, "images", free_batch));
  EXPECT_TRUE(CheckInputShape(in, "images", free_sides));
  EXPECT_TRUE(BatchFixedAtOne(fixed));
  EXPECT_FALSE(BatchFixedAtOne(free_batch));
  auto r = CheckInputShape(in, "images", std::vector<int64_t>{1, 3, 640, 640});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "input \"images\" is [1,3,640,640], the description says [n,3,1280,1280]");
  // The sides are equal, so only the place of the 3 planes can make the same shape fail now.
  in.layout = Layout::kNHWC;
  r = CheckInputShape(in, "x", fixed);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "input \"x\" is [1,3,1280,1280], the description says [n,1280,1280,3]");

  // A yolov5 row holds 4 box values, 1 objectness score and one score for each category: 4 + 1 + 3
  // = 8. The number of rows is free.
  ModelOutput v5{"", OutputKind::kYolov5, {"animal", "person", "vehicle"}};
  EXPECT_TRUE(CheckOutputShape(v5, 0, "output", std::vector<int64_t>{1, 25200, 8}));
  EXPECT_TRUE(CheckOutputShape(v5, 0, "output", std::vector<int64_t>{-1, -1, 8}));
  r = CheckOutputShape(v5, 0, "output", std::vector<int64_t>{1, 25200, 7});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "output \"output\" is [1,25200,7], the description says [1,n,8]"
            " (yolov5 with 3 categories)");
  // Yolov8 has no objectness, so 4 + 3 = 7, and the boxes run along the last axis. The same sizes
  // in swapped order are refused below.
  ModelOutput v8{"", OutputKind::kYolov8, {"animal", "person", "vehicle"}};
  EXPECT_TRUE(CheckOutputShape(v8, 0, "output0", std::vector<int64_t>{1, 7, 8400}));
  r = CheckOutputShape(v8, 0, "output0", std::vector<int64_t>{1, 8400, 7});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "output \"output0\" is [1,8400,7], the description says [1,7,n]"
            " (yolov8 with 3 categories)");
  // For a classifier the second argument is the number of labels, which the last dimension must
  // equal; the detector calls pass 0.
  ModelOutput logits{"", OutputKind::kLogits, {}};
  EXPECT_TRUE(CheckOutputShape(logits, 3, "logits", std::vector<int64_t>{-1, 3}));
  // The one dimension equals the label count, yet the batch dimension is missing, so the rank
  // counts too.
  r = CheckOutputShape(logits, 3, "logits", std::vector<int64_t>{3});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "output \"logits\" is [3], the description says [n,3] (logits of 3 labels)");
}

}  // namespace
}  // namespace velt::model
