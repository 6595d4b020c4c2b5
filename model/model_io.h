// What a model's graph takes and gives, as its description's members
// "input", "output", "empty" and "columns" say: the frame (planes, size,
// how the picture becomes the frame, layout, element type and scaling) and
// the output (tensor, kind, categories, thresholds). Pure functions; safe
// from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace velt::model {

enum class Planes { kRG, kRGB };
// How the picture becomes the frame: the crop box and its box filter (the
// red and green frame of 910 x 512), a stretch to the frame's size, a
// letterbox (the whole picture scaled to fit, the rest padded), or a resize
// of the shorter side to size / crop_fraction and the centre cut out.
enum class ResizeMode { kCropBox, kStretch, kLetterbox, kCentreCrop };
enum class Layout { kNCHW, kNHWC };
enum class Element { kUint8, kFloat32 };
enum class OutputKind { kProbabilities, kLogits, kYolov5, kYolov8 };

struct ModelInput {
  std::string tensor;  // empty: the graph's only input
  Planes planes = Planes::kRG;
  int64_t width = 910;
  int64_t height = 512;
  ResizeMode resize = ResizeMode::kCropBox;
  int pad = 114;                 // kLetterbox: the sample value of the padding
  double crop_fraction = 0.875;  // kCentreCrop: frame size / resized shorter side
  Layout layout = Layout::kNCHW;
  Element element = Element::kUint8;
  // kFloat32: value = (sample * scale - mean[c]) / std[c], in float.
  float scale = 1;
  std::array<float, 3> mean = {0, 0, 0};
  std::array<float, 3> std = {1, 1, 1};

  int64_t Channels() const { return planes == Planes::kRGB ? 3 : 2; }
  size_t ElementBytes() const { return element == Element::kFloat32 ? 4 : 1; }
  // Bytes of one frame: channels x width x height x element size.
  size_t FrameBytes() const;
  // The tensor shape of n frames: [n, C, H, W] or [n, H, W, C].
  std::vector<int64_t> Shape(int64_t n) const;
  // Whether this is the frame of a description without "input": the red and
  // green planes of the crop box, 910 x 512, uint8, NCHW.
  bool IsRedGreenFrame() const;
};

struct ModelOutput {
  std::string tensor;  // empty: the graph's only output
  OutputKind kind = OutputKind::kProbabilities;
  std::vector<std::string> categories;  // detectors: names in the graph's class order
  float min_confidence = 0.005f;        // detectors: boxes at or below are dropped
  float nms_iou = 0.45f;                // detectors: overlap above which a box is suppressed

  bool IsDetector() const { return kind == OutputKind::kYolov5 || kind == OutputKind::kYolov8; }
};

struct ModelIo {
  ModelInput input;
  ModelOutput output;
  std::string empty_label = "empty";  // the classifier label that means empty
  // Labels with columns of their own; the others are summed into one.
  // Absent: every label gets its own.
  std::optional<std::vector<std::string>> columns;
};

// The members that make a description say what its graph takes and gives.
// Member names match under simple case folding, the last of repeated ones
// counts.
//
// Reads "input", "output", "empty" and "columns" of the description's top
// object; nullopt when none of them is there (or doc is not an object). A
// description with one of them must have "input" with "width" and "height"
// and "output" with "kind". rep is the description's "rep" (the classifier
// labels). Errors name the member: "\"input\".\"width\" is missing",
// "\"input\".\"resize\" is \"fit\", not one of crop-box, stretch,
// letterbox, centre-crop", "\"output\".\"categories\" needs \"animal\"",
// "\"empty\" \"blank\" is not in rep", "\"columns\" \"cat\" is not in rep".
Result<std::optional<ModelIo>> ReadModelIo(const json::Value& doc,
                                           std::span<const std::string> rep);

// Checks a graph's input shape against the frame: rank 4, the batch
// dimension free (-1 or symbolic) or a whole number, the others equal
// (a free one matches). Error: "input \"images\" is [1,3,640,640], the
// description says [n,3,1280,1280]".
Result<> CheckInputShape(const ModelInput& in, std::string_view name,
                         std::span<const int64_t> dims);

// Checks a graph's output shape against the output kind: rank 3 with
// 5 + C (YOLOv5, last) or 4 + C (YOLOv8, second) for C categories, rank 2
// (or more, the last counting) with `labels` for probabilities and logits.
// Error: "output \"output\" is [1,25200,7], the description says
// [1,n,8] (yolov5 with 3 categories)".
Result<> CheckOutputShape(const ModelOutput& out, size_t labels, std::string_view name,
                          std::span<const int64_t> dims);

// How the scores of a frame become the scores of the run table's classes.
// A classifier's table classes are "empty" (its empty label), then the
// labels of "columns" (or, without it, every other label in rep order),
// then "other" when some labels have no column: their scores are summed
// there. A detector's are "empty" (1 - the best animal box), then the
// categories of "columns" (or every category but "animal"), then "other"
// for the categories left out; a class takes the best box of its
// categories.
struct ScoreMap {
  std::vector<std::string> classes;  // the table's classes, "empty" first
  // Per output label (rep, or the detector's categories): the index into
  // classes its score goes to; -1 for a detector's "animal".
  std::vector<int> class_of;
};
ScoreMap MapScores(const ModelIo& io, std::span<const std::string> rep);

// The probability of each label from one frame's output scores (len(rep)):
// logits go through a softmax (in double, each value then rounded to
// float); probabilities stay as they are.
std::vector<float> LabelProbabilities(const ModelIo& io, std::span<const float> scores);

// A classifier's table row from one frame's output scores (len(rep)):
// logits go through a softmax first (in double, each value then rounded to
// float); scores are added into their classes in label order, in float.
std::vector<float> ClassifierRow(const ModelIo& io, const ScoreMap& map,
                                 std::span<const float> scores);

// Whether the graph's batch dimension is fixed at 1.
bool BatchFixedAtOne(std::span<const int64_t> input_dims);

}  // namespace velt::model
