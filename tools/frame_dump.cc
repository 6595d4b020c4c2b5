// frame_dump: writes the frame that a description's "input" makes of one
// JPEG file, as raw bytes, for checks against an independent computation
// (tests/frames/check_frames.py), or the frames of boxes cut from it as a
// chain cuts them for its classifier (tests/frames/check_field_models.py).
// Single-threaded command-line tool.
//
//   frame_dump INPUT_JSON JPEG OUT [BOX...]
//
// INPUT_JSON is the text of a description's "input" member. Each BOX is
// "X,Y,W,H,MARGIN,SQUARE" (the box normalised, SQUARE 0 or 1); with boxes,
// OUT holds their frames one after the other instead of the picture's.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/os.h"
#include "model/model_io.h"
#include "prep/box_crop.h"
#include "prep/model_frame.h"

namespace velt {
namespace {

// The frames of the boxes, each "X,Y,W,H,MARGIN,SQUARE", end to end.
Result<std::vector<uint8_t>> CropFrames(std::span<const uint8_t> bytes,
                                        const model::ModelInput& in,
                                        const std::vector<std::string>& boxes) {
  prep::RgbPicture picture;
  if (auto r = prep::DecodeRgbPicture(bytes, picture); !r) return std::unexpected(r.error());
  std::vector<uint8_t> frames(in.FrameBytes() * boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) {
    double v[6] = {};
    const char* p = boxes[i].c_str();
    for (double& x : v) {
      char* end = nullptr;
      x = std::strtod(p, &end);
      if (end == p) return Fail("box " + boxes[i] + " is not X,Y,W,H,MARGIN,SQUARE");
      p = *end == ',' ? end + 1 : end;
    }
    model::Detection d;
    d.x = v[0];
    d.y = v[1];
    d.w = v[2];
    d.h = v[3];
    const prep::Box region = prep::CropRegion(d, picture.width, picture.height, v[4], v[5] != 0);
    auto made = prep::MakeCropFrame(
        picture, region, in, std::span(frames).subspan(i * in.FrameBytes(), in.FrameBytes()));
    if (!made) return std::unexpected(made.error());
  }
  return frames;
}

Result<> Dump(const std::string& input_json, const std::string& jpeg, const std::string& out,
              const std::vector<std::string>& boxes) {
  auto input = json::Parse(input_json);
  if (!input) return Wrap("input", input.error());
  json::Value doc =
      json::Value::Object({{"input", *input}, {"output", *json::Parse(R"({"kind": "logits"})")}});
  const std::vector<std::string> labels = {"empty", "animal"};
  auto io = model::ReadModelIo(doc, labels);
  if (!io) return std::unexpected(io.error());
  auto bytes = os::ReadFile(os::PathFromText(jpeg), uint64_t{1} << 30);
  if (!bytes) return std::unexpected(bytes.error());
  const std::span data(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  std::vector<uint8_t> frame;
  if (boxes.empty()) {
    frame.resize((*io)->input.FrameBytes());
    auto made = prep::MakeFrame(data, (*io)->input, frame);
    if (!made) return Wrap(jpeg, made.error());
  } else {
    auto made = CropFrames(data, (*io)->input, boxes);
    if (!made) return Wrap(jpeg, made.error());
    frame = std::move(*made);
  }
  std::FILE* f = std::fopen(out.c_str(), "wb");
  if (!f) return Fail("cannot write " + out);
  const bool ok = std::fwrite(frame.data(), 1, frame.size(), f) == frame.size();
  if (std::fclose(f) != 0 || !ok) return Fail("cannot write " + out);
  return {};
}

}  // namespace
}  // namespace velt

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: frame_dump INPUT_JSON JPEG OUT [X,Y,W,H,MARGIN,SQUARE...]\n", stderr);
    return 2;
  }
  auto r = velt::Dump(argv[1], argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc));
  if (!r) {
    std::fprintf(stderr, "frame_dump: %s\n", r.error().message.c_str());
    return 1;
  }
  return 0;
}
