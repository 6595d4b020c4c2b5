// LoadInto (the pipeline's load, into one frame reused by every run, as a
// reader reuses its buffer) and the whole-picture decode on arbitrary bytes:
// no crash, no sanitizer report, and both accept the same files with the same
// size and refuse the others with the same message; and a letterboxed model
// frame made with the plain and with the vector kernels: the same outcome
// and the same bytes.
//
// Inputs whose frame header declares more than kMaxSide pixels across or
// down are skipped: this target's own limit, not the program's, so that each
// run decodes a small picture (thousands of runs a second) while the
// mutations spend their time on the decoder's layouts rather than on the
// pixels of large pictures. Headers that do not read go to the decoder.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include <jpeglib.h>

#include "prep/picture.h"
#include "prep/prep.h"
#include "prep/prep_internal.h"

namespace {

constexpr JDIMENSION kMaxSide = 256;

struct HeaderError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

[[noreturn]] void Leave(j_common_ptr cinfo) {
  std::longjmp(static_cast<HeaderError*>(cinfo->client_data)->jump, 1);
}
void Quiet(j_common_ptr, int) {}

// Whether the file's frame header reads and declares more than kMaxSide
// pixels across or down. Only libjpeg's header reader runs here.
bool DeclaresLargePicture(const uint8_t* data, size_t size) {
  jpeg_decompress_struct c{};
  HeaderError err{};
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = Leave;
  err.mgr.emit_message = Quiet;
  c.client_data = &err;
  volatile bool large = false;
  if (setjmp(err.jump) == 0) {
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&c, TRUE) == JPEG_HEADER_OK) {
      large = c.image_width > kMaxSide || c.image_height > kMaxSide;
    }
  }
  jpeg_destroy_decompress(&c);
  return large;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (DeclaresLargePicture(data, size)) return -1;  // -1: not added to the corpus
  const std::span<const uint8_t> bytes(data, size);
  static std::vector<uint8_t> frame(velt::model::kFrameBytes);
  velt::Result<velt::prep::PictureSize> loaded = velt::prep::LoadInto(bytes, frame);
  if (loaded && (loaded->width <= 0 || loaded->height <= 0)) __builtin_trap();
  velt::Result<velt::prep::Picture> pic = velt::prep::Decode(bytes);
  if (bool(pic) != bool(loaded)) __builtin_trap();
  if (pic && (pic->width != loaded->width || pic->height != loaded->height)) __builtin_trap();
  if (!pic && pic.error().message != loaded.error().message) __builtin_trap();

  // A letterboxed float frame, with each kernel: the same outcome, the same
  // bytes.
  static const velt::model::ModelInput in = [] {
    velt::model::ModelInput m;
    m.planes = velt::model::Planes::kRGB;
    m.resize = velt::model::ResizeMode::kLetterbox;
    m.width = 48;
    m.height = 40;
    m.element = velt::model::Element::kFloat32;
    m.scale = 1.0f / 255;
    return m;
  }();
  static std::vector<uint8_t> plain(in.FrameBytes()), vec(in.FrameBytes());
  using velt::prep::Simd;
  auto a = velt::prep::MakeFrameWith(bytes, in, plain, Simd::kPortable);
  const Simd best = velt::prep::DetectSimd();
  auto b = velt::prep::MakeFrameWith(bytes, in, vec, best);
  if (bool(a) != bool(b)) __builtin_trap();
  if (a && (a->width != b->width || a->height != b->height || a->width <= 0)) __builtin_trap();
  if (a && plain != vec) __builtin_trap();
  if (!a && a.error().message != b.error().message) __builtin_trap();
  return 0;
}
