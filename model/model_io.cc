// Reading and checking what a description says of its graph's input and
// output. Pure; thread-safe.
#include "model/model_io.h"

#include <algorithm>
#include <cmath>

#include "model/description_members.h"

namespace velt::model {
namespace {

using json::Value;

Result<int64_t> Whole(const Value& v, const std::string& where, int64_t lo, int64_t hi) {
  std::string range = "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
  auto d = Number(v, where, static_cast<double>(lo), static_cast<double>(hi), range);
  if (!d) return std::unexpected(d.error());
  if (*d != std::floor(*d)) return Fail(where + " is " + v.text + ", not " + range);
  return static_cast<int64_t>(*d);
}

// Stops at the first item that is not text and names it by its zero-based index, so the second
// item is "item 1". An empty array gives an empty list, not an error; callers that need entries
// must check for them.
Result<std::vector<std::string>> TextList(const Value& v, const std::string& where) {
  if (v.kind != Value::Kind::kArray) return WrongKind(where, v, "a list of strings");
  std::vector<std::string> out;
  for (size_t i = 0; i < v.items.size(); ++i) {
    auto t = Text(v.items[i], where + " item " + std::to_string(i));
    if (!t) return std::unexpected(t.error());
    out.push_back(*t);
  }
  return out;
}

// One of the names in choices (index order), or an error listing them.
template <class E, size_t N>
Result<E> Choice(const Value& v, const std::string& where,
                 const std::array<std::pair<std::string_view, E>, N>& choices) {
  auto t = Text(v, where);
  if (!t) return std::unexpected(t.error());
  // The names pile up while the search runs, so the list is complete exactly when nothing matched
  // and the error needs it. The comparison is case-sensitive: "RGB" is refused with "rgb, rg" as
  // the choices.
  std::string names;
  for (const auto& [name, value] : choices) {
    if (*t == name) return value;
    if (!names.empty()) names += ", ";
    names += name;
  }
  return Fail(where + " is " + Quote(*t) + ", not one of " + names);
}

// In this table and those below, row order sets the order of names in Choice's error. The count
// must equal the number of rows: a larger one would add a row with an empty name, which empty text
// would match.
constexpr std::array<std::pair<std::string_view, Planes>, 2> kPlanes = {{
    {"rgb", Planes::kRGB},
    {"rg", Planes::kRG},
}};
constexpr std::array<std::pair<std::string_view, ResizeMode>, 4> kResizes = {{
    {"crop-box", ResizeMode::kCropBox},
    {"stretch", ResizeMode::kStretch},
    {"letterbox", ResizeMode::kLetterbox},
    {"centre-crop", ResizeMode::kCentreCrop},
}};
constexpr std::array<std::pair<std::string_view, Layout>, 2> kLayouts = {{
    {"nchw", Layout::kNCHW},
    {"nhwc", Layout::kNHWC},
}};
constexpr std::array<std::pair<std::string_view, Element>, 2> kElements = {{
    {"uint8", Element::kUint8},
    {"float32", Element::kFloat32},
}};
// A new kind also needs a case in KindText and CheckOutputShape, and a detector must be added to
// ModelOutput::IsDetector, which decides how categories and labels are treated.
constexpr std::array<std::pair<std::string_view, OutputKind>, 4> kKinds = {{
    {"probabilities", OutputKind::kProbabilities},
    {"logits", OutputKind::kLogits},
    {"yolov5", OutputKind::kYolov5},
    {"yolov8", OutputKind::kYolov8},
}};

// A frame side larger than this is no model's input (MegaDetector takes
// 1280); the bound keeps a frame's bytes far from overflowing.
constexpr int64_t kMaxSide = 8192;

// "mean" or "std": one number per channel.
Result<> PerChannel(const Value& v, const std::string& where, int64_t channels, bool nonzero,
                    std::array<float, 3>& out) {
  if (v.kind != Value::Kind::kArray) return WrongKind(where, v, "a list of numbers");
  // The count is checked before the loop because out has room for three values. With channels at 2
  // or 3 the index stays inside it, and for two planes the third entry keeps its default.
  if (static_cast<int64_t>(v.items.size()) != channels) {
    return Fail(where + " has " + std::to_string(v.items.size()) +
                " numbers, not one for each of " + std::to_string(channels) + " planes");
  }
  for (size_t i = 0; i < v.items.size(); ++i) {
    std::string at = where + " item " + std::to_string(i);
    auto d = Number(v.items[i], at, -1e6, 1e6, "a number from -1e6 to 1e6");
    if (!d) return std::unexpected(d.error());
    if (nonzero && *d == 0) return Fail(at + " is 0");
    out[i] = static_cast<float>(*d);
  }
  return {};
}

Result<ModelInput> ReadInput(const Value* v) {
  const std::string kIn = "input";
  if (!v) return Fail(Where(kIn, "") + " is missing");
  if (v->kind != Value::Kind::kObject) return WrongKind(Where(kIn, ""), *v, "an object");
  ModelInput in;
  // The struct's own defaults describe the red and green frame used without "input". Once "input"
  // is given, unnamed members mean RGB, stretch and float32 instead, so a crop-box description
  // must spell out its planes and type.
  in.planes = Planes::kRGB;
  in.resize = ResizeMode::kStretch;
  in.element = Element::kFloat32;
  if (const Value* t = Member(*v, "tensor")) {
    auto r = Text(*t, Where(kIn, "tensor"));
    if (!r) return std::unexpected(r.error());
    in.tensor = *r;
  }
  // Planes are read before "mean" and "std" because Channels() depends on them and sets how many
  // numbers those lists must hold.
  if (const Value* p = Member(*v, "planes")) {
    auto r = Choice(*p, Where(kIn, "planes"), kPlanes);
    if (!r) return std::unexpected(r.error());
    in.planes = *r;
  }
  // Each key is paired with the address of the field it fills. Both are required, and width comes
  // first, so an input lacking both reports width.
  for (auto [key, side] : {std::pair{"width", &in.width}, std::pair{"height", &in.height}}) {
    const Value* s = Member(*v, key);
    if (!s) return Fail(Where(kIn, key) + " is missing");
    auto r = Whole(*s, Where(kIn, key), 1, kMaxSide);
    if (!r) return std::unexpected(r.error());
    *side = *r;
  }
  if (const Value* m = Member(*v, "resize")) {
    auto r = Choice(*m, Where(kIn, "resize"), kResizes);
    if (!r) return std::unexpected(r.error());
    in.resize = *r;
  }
  if (const Value* p = Member(*v, "pad")) {
    // The padding is a sample value, so it is held to the range of a byte, also when the tensor is
    // float32.
    auto r = Whole(*p, Where(kIn, "pad"), 0, 255);
    if (!r) return std::unexpected(r.error());
    in.pad = static_cast<int>(*r);
  }
  if (const Value* f = Member(*v, "crop_fraction")) {
    // The frame's side is divided by this fraction: 224 with 0.875 resizes the shorter side to 256
    // before the cut. The lower bound limits that side to 20 times the frame's.
    auto r = Number(*f, Where(kIn, "crop_fraction"), 0.05, 1, "a number from 0.05 to 1");
    if (!r) return std::unexpected(r.error());
    in.crop_fraction = *r;
  }
  if (const Value* l = Member(*v, "layout")) {
    auto r = Choice(*l, Where(kIn, "layout"), kLayouts);
    if (!r) return std::unexpected(r.error());
    in.layout = *r;
  }
  if (const Value* e = Member(*v, "type")) {
    auto r = Choice(*e, Where(kIn, "type"), kElements);
    if (!r) return std::unexpected(r.error());
    in.element = *r;
  }
  const Value* scale = Member(*v, "scale");
  const Value* mean = Member(*v, "mean");
  const Value* std = Member(*v, "std");
  // Scaling is applied to float32 samples alone, so a uint8 input that names any of the three is
  // refused rather than having them ignored. This has to follow the reading of "type".
  if (in.element == Element::kUint8) {
    for (auto [key, given] :
         {std::pair{"scale", scale}, std::pair{"mean", mean}, std::pair{"std", std}}) {
      if (given) return Fail(Where(kIn, key) + " needs \"type\" float32");
    }
  }
  if (scale) {
    auto r = Number(*scale, Where(kIn, "scale"), 1e-9, 1e6, "a number from 1e-9 to 1e6");
    if (!r) return std::unexpected(r.error());
    in.scale = static_cast<float>(*r);
  }
  // The mean is subtracted after scaling, so it is given in scaled units. With a scale of 1/255,
  // mean 0.5 and std 0.5, a sample of 255 becomes (1 - 0.5) / 0.5 = 1.
  if (mean) {
    if (auto r = PerChannel(*mean, Where(kIn, "mean"), in.Channels(), false, in.mean); !r) {
      return std::unexpected(r.error());
    }
  }
  if (std) {
    if (auto r = PerChannel(*std, Where(kIn, "std"), in.Channels(), true, in.std); !r) {
      return std::unexpected(r.error());
    }
  }
  // This waits until the end because it looks at planes, size, type and layout together, each of
  // which may have been changed above.
  if (in.resize == ResizeMode::kCropBox && !in.IsRedGreenFrame()) {
    return Fail(Where(kIn, "resize") +
                " crop-box takes only the planes rg of 910 x 512 as uint8 nchw");
  }
  return in;
}

Result<ModelOutput> ReadOutput(const Value* v) {
  const std::string kOut = "output";
  if (!v) return Fail(Where(kOut, "") + " is missing");
  if (v->kind != Value::Kind::kObject) return WrongKind(Where(kOut, ""), *v, "an object");
  ModelOutput out;
  if (const Value* t = Member(*v, "tensor")) {
    auto r = Text(*t, Where(kOut, "tensor"));
    if (!r) return std::unexpected(r.error());
    out.tensor = *r;
  }
  // The kind is settled before the categories are looked at, since it decides whether they are
  // required or forbidden.
  const Value* kind = Member(*v, "kind");
  if (!kind) return Fail(Where(kOut, "kind") + " is missing");
  auto k = Choice(*kind, Where(kOut, "kind"), kKinds);
  if (!k) return std::unexpected(k.error());
  out.kind = *k;
  const Value* categories = Member(*v, "categories");
  if (out.IsDetector()) {
    if (!categories) return Fail(Where(kOut, "categories") + " is missing");
    auto r = TextList(*categories, Where(kOut, "categories"));
    if (!r) return std::unexpected(r.error());
    out.categories = *r;
    // The animal boxes supply a detector's "empty" score, so a list without that name could not
    // fill the first table class.
    if (std::find(out.categories.begin(), out.categories.end(), "animal") == out.categories.end()) {
      return Fail(Where(kOut, "categories") + " needs \"animal\"");
    }
    // Each name is searched for among those before it, and find returning before means there was
    // none. For animal, dog, dog the third name is found at index 1 and refused. Names are later
    // matched to classes by text, so a repeat would be ambiguous.
    for (size_t i = 0; i < out.categories.size(); ++i) {
      const auto before = out.categories.begin() + static_cast<std::ptrdiff_t>(i);
      if (std::find(out.categories.begin(), before, out.categories[i]) != before) {
        return Fail(Where(kOut, "categories") + " holds " + Quote(out.categories[i]) + " twice");
      }
    }
  } else if (categories) {
    return Fail(Where(kOut, "categories") +
                " is for yolov5 and yolov8; a classifier's labels are rep");
  }
  if (const Value* c = Member(*v, "min_confidence")) {
    auto r = Number(*c, Where(kOut, "min_confidence"), 0, 0.999, "a number from 0 to 0.999");
    if (!r) return std::unexpected(r.error());
    out.min_confidence = static_cast<float>(*r);
  }
  if (const Value* c = Member(*v, "nms_iou")) {
    auto r = Number(*c, Where(kOut, "nms_iou"), 0.01, 1, "a number from 0.01 to 1");
    if (!r) return std::unexpected(r.error());
    out.nms_iou = static_cast<float>(*r);
  }
  return out;
}

bool Contains(std::span<const std::string> list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

// The product is formed in 64 bits. The default frame takes 2 x 910 x 512 = 931840 bytes; the
// largest that ReadInput accepts, 3 x 8192 x 8192 in float32, takes 805306368.
size_t ModelInput::FrameBytes() const {
  return static_cast<size_t>(Channels() * width * height) * ElementBytes();
}

// Height comes before width in both layouts, and CheckInputShape compares by position. One default
// frame is [1, 2, 512, 910].
std::vector<int64_t> ModelInput::Shape(int64_t n) const {
  if (layout == Layout::kNHWC) return {n, height, width, Channels()};
  return {n, Channels(), height, width};
}

// The resize mode is not part of the test, so a stretch to the same frame also answers true.
// ReadInput relies on that to ask whether crop-box is allowed.
bool ModelInput::IsRedGreenFrame() const {
  return planes == Planes::kRG && width == 910 && height == 512 && element == Element::kUint8 &&
         layout == Layout::kNCHW;
}

// There are three outcomes: an error, nullopt for a description that says nothing of its graph,
// and a filled ModelIo. Any one of the four members makes "input" and "output" required, so
// "columns" alone fails with "input" missing.
Result<std::optional<ModelIo>> ReadModelIo(const json::Value& doc,
                                           std::span<const std::string> rep) {
  if (doc.kind != Value::Kind::kObject) return std::optional<ModelIo>();
  const Value* input = Member(doc, "input");
  const Value* output = Member(doc, "output");
  const Value* empty = Member(doc, "empty");
  const Value* columns = Member(doc, "columns");
  if (!input && !output && !empty && !columns) return std::optional<ModelIo>();

  ModelIo io;
  auto in = ReadInput(input);
  if (!in) return std::unexpected(in.error());
  io.input = *in;
  auto out = ReadOutput(output);
  if (!out) return std::unexpected(out.error());
  io.output = *out;
  if (io.output.IsDetector() && io.input.resize == ResizeMode::kCropBox) {
    return Fail("\"input\".\"resize\" crop-box is not for detectors");
  }

  // The labels a column or the empty label may name.
  std::span<const std::string> labels =
      io.output.IsDetector() ? std::span<const std::string>(io.output.categories) : rep;
  const std::string labels_name = io.output.IsDetector() ? "\"output\".\"categories\"" : "rep";
  if (empty) {
    if (io.output.IsDetector())
      return Fail("\"empty\" is for classifiers; a detector's empty is no animal box");
    auto r = Text(*empty, "\"empty\"");
    if (!r) return std::unexpected(r.error());
    io.empty_label = *r;
  }
  // This also runs when "empty" is absent, and then the default label "empty" must be in rep. A
  // classifier with a missing or empty rep therefore fails here too.
  if (!io.output.IsDetector() && !Contains(rep, io.empty_label)) {
    return Fail("\"empty\" " + Quote(io.empty_label) + " is not in rep");
  }
  if (columns) {
    auto r = TextList(*columns, "\"columns\"");
    if (!r) return std::unexpected(r.error());
    for (size_t i = 0; i < r->size(); ++i) {
      const std::string& c = (*r)[i];
      if (!Contains(labels, c))
        return Fail("\"columns\" " + Quote(c) + " is not in " + labels_name);
      // The reserved label is already represented by the table's leading "empty" class, so listing
      // it as a column would count it twice.
      bool reserved = io.output.IsDetector() ? c == "animal" : c == io.empty_label;
      if (reserved) return Fail("\"columns\" " + Quote(c) + " has its column already");
      // The span covers the i names before c, so c is not compared with itself.
      if (Contains(std::span(r->data(), i), c))
        return Fail("\"columns\" holds " + Quote(c) + " twice");
    }
    // An empty list is stored as such and differs from an absent one: MapScores then puts every
    // label but the reserved one under "other".
    io.columns = *r;
  }
  return std::optional<ModelIo>(std::move(io));
}

namespace {

// Negative sizes stand for free dimensions and print as "?", so {-1, 3, 640, 640} becomes
// "[?,3,640,640]".
std::string DimsText(std::span<const int64_t> dims) {
  std::string s = "[";
  for (size_t i = 0; i < dims.size(); ++i) {
    if (i) s += ",";
    s += dims[i] < 0 ? std::string("?") : std::to_string(dims[i]);
  }
  return s + "]";
}

// Whether a graph's dimension admits want (a free dimension admits all).
bool Admits(int64_t dim, int64_t want) { return dim < 0 || dim == want; }

const char* KindText(OutputKind k) {
  switch (k) {
    case OutputKind::kProbabilities:
      return "probabilities";
    case OutputKind::kLogits:
      return "logits";
    case OutputKind::kYolov5:
      return "yolov5";
    case OutputKind::kYolov8:
      return "yolov8";
  }
  return "";
}

}  // namespace

Result<> CheckInputShape(const ModelInput& in, std::string_view name,
                         std::span<const int64_t> dims) {
  std::vector<int64_t> want = in.Shape(1);
  // A batch size of 0 is refused, while -1 or any fixed size passes; BatchFixedAtOne tells a
  // caller about the case of 1.
  bool ok = dims.size() == 4 && dims[0] != 0;
  // Having ok in the condition ends the loop at the first mismatch and keeps dims from being
  // indexed when the rank is not 4.
  for (size_t i = 1; ok && i < 4; ++i) ok = Admits(dims[i], want[i]);
  if (ok) return {};
  std::string said = DimsText(want);
  // Shape(1) puts the single digit 1 right after the bracket, so replacing that one character
  // turns "[1,3,640,640]" into "[n,3,640,640]". A batch of more digits would break this.
  said.replace(1, 1, "n");
  return Fail("input " + Quote(name) + " is " + DimsText(dims) + ", the description says " + said);
}

Result<> CheckOutputShape(const ModelOutput& out, size_t labels, std::string_view name,
                          std::span<const int64_t> dims) {
  const auto c = static_cast<int64_t>(out.categories.size());
  bool ok;
  std::string said;
  switch (out.kind) {
    case OutputKind::kYolov5:
      // Each YOLOv5 box has four coordinates, an objectness score and one score per category, so 3
      // categories need 8 values. YOLOv8 has no objectness score, which gives 4 + 3 = 7 in the
      // second dimension. The number of boxes is left unchecked.
      ok = dims.size() == 3 && Admits(dims[2], 5 + c);
      said = "[1,n," + std::to_string(5 + c) + "]";
      break;
    case OutputKind::kYolov8:
      ok = dims.size() == 3 && Admits(dims[1], 4 + c);
      said = "[1," + std::to_string(4 + c) + ",n]";
      break;
    default:
      // The rank test comes first so that back() is not called on an empty shape. Just the last
      // dimension is compared, so [1,1,4] passes for 4 labels.
      ok = dims.size() >= 2 && Admits(dims.back(), static_cast<int64_t>(labels));
      said = "[n," + std::to_string(labels) + "]";
      break;
  }
  if (ok) return {};
  std::string what =
      out.IsDetector()
          ? std::string(KindText(out.kind)) + " with " + std::to_string(c) + " categories"
          : std::string(KindText(out.kind)) + " of " + std::to_string(labels) + " labels";
  return Fail("output " + Quote(name) + " is " + DimsText(dims) + ", the description says " + said +
              " (" + what + ")");
}

// The first pass fixes the class order, the second gives each label its index. With rep deer,
// blank, fox, hare, the empty label blank and the column fox, classes are empty, fox, other and
// class_of is {2, 0, 1, 2}.
ScoreMap MapScores(const ModelIo& io, std::span<const std::string> rep) {
  const bool detector = io.output.IsDetector();
  std::span<const std::string> labels =
      detector ? std::span<const std::string>(io.output.categories) : rep;
  const std::string reserved = detector ? "animal" : io.empty_label;
  ScoreMap map;
  map.classes.push_back("empty");
  if (io.columns) {
    for (const std::string& c : *io.columns) map.classes.push_back(c);
  } else {
    for (const std::string& l : labels) {
      if (l != reserved) map.classes.push_back(l);
    }
  }
  int other = -1;
  for (const std::string& l : labels) {
    if (l == reserved) {
      map.class_of.push_back(detector ? -1 : 0);
      continue;
    }
    // The search skips class 0, so a label spelled "empty" that is not the reserved one is not
    // mixed into the reserved label's score.
    auto found = std::find(map.classes.begin() + 1, map.classes.end(), l);
    if (found != map.classes.end()) {
      map.class_of.push_back(static_cast<int>(found - map.classes.begin()));
      continue;
    }
    // "other" is added when the first label without a column turns up, so it comes last and is
    // absent when every label has a class. Its index is the size before the push, and later
    // leftovers reuse it.
    if (other < 0) {
      other = static_cast<int>(map.classes.size());
      map.classes.push_back("other");
    }
    map.class_of.push_back(other);
  }
  return map;
}

std::vector<float> ClassifierRow(const ModelIo& io, const ScoreMap& map,
                                 std::span<const float> scores) {
  const std::vector<float> probs = LabelProbabilities(io, scores);
  std::vector<float> row(map.classes.size(), 0.0f);
  // The map must come from a classifier, because a detector's holds -1, which is no valid index
  // here. With class_of {2, 0, 1, 2}, the probabilities {0.1, 0.5, 0.3, 0.1} give the row {0.5,
  // 0.3, 0.2}.
  for (size_t i = 0; i < probs.size() && i < map.class_of.size(); ++i) {
    row[static_cast<size_t>(map.class_of[i])] += probs[i];
  }
  return row;
}

std::vector<float> LabelProbabilities(const ModelIo& io, std::span<const float> scores) {
  std::vector<float> probs(scores.begin(), scores.end());
  if (io.output.kind == OutputKind::kLogits && !probs.empty()) {
    // Subtracting the largest logit makes the greatest exponent 0, which keeps exp from
    // overflowing and leaves the ratios unchanged: {1000, 1000} becomes 1 and 1, sum 2, so 0.5
    // each. The sum must be complete before the last loop overwrites the logits in place.
    double top = probs[0];
    for (float v : probs) top = std::max(top, static_cast<double>(v));
    double sum = 0;
    for (float v : probs) sum += std::exp(static_cast<double>(v) - top);
    for (float& v : probs) v = static_cast<float>(std::exp(static_cast<double>(v) - top) / sum);
  }
  return probs;
}

// False does not mean the batch is free: a graph fixed at 4 gives false as well, as does an empty
// shape.
bool BatchFixedAtOne(std::span<const int64_t> input_dims) {
  return !input_dims.empty() && input_dims[0] == 1;
}

}  // namespace velt::model
