// frame_dump: writes the frame that a description's "input" makes of one
// JPEG file, as raw bytes, for checks against an independent computation
// (tests/frames/check_frames.py). Single-threaded command-line tool.
//
//   frame_dump INPUT_JSON JPEG OUT
//
// INPUT_JSON is the text of a description's "input" member.
#include <cstdio>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/os.h"
#include "model/model_io.h"
#include "prep/model_frame.h"

namespace velt {
namespace {

Result<> Dump(const std::string& input_json, const std::string& jpeg, const std::string& out) {
  auto input = json::Parse(input_json);
  if (!input) return Wrap("input", input.error());
  json::Value doc =
      json::Value::Object({{"input", *input}, {"output", *json::Parse(R"({"kind": "logits"})")}});
  const std::vector<std::string> labels = {"empty", "animal"};
  auto io = model::ReadModelIo(doc, labels);
  if (!io) return std::unexpected(io.error());
  auto bytes = os::ReadFile(os::PathFromText(jpeg), uint64_t{1} << 30);
  if (!bytes) return std::unexpected(bytes.error());
  std::vector<uint8_t> frame((*io)->input.FrameBytes());
  auto made =
      prep::MakeFrame(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()),
                      (*io)->input, frame);
  if (!made) return Wrap(jpeg, made.error());
  std::FILE* f = std::fopen(out.c_str(), "wb");
  if (!f) return Fail("cannot write " + out);
  const bool ok = std::fwrite(frame.data(), 1, frame.size(), f) == frame.size();
  if (std::fclose(f) != 0 || !ok) return Fail("cannot write " + out);
  return {};
}

}  // namespace
}  // namespace velt

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: frame_dump INPUT_JSON JPEG OUT\n", stderr);
    return 2;
  }
  auto r = velt::Dump(argv[1], argv[2], argv[3]);
  if (!r) {
    std::fprintf(stderr, "frame_dump: %s\n", r.error().message.c_str());
    return 1;
  }
  return 0;
}
