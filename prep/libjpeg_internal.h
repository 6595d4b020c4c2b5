// libjpeg with prep's error handling, shared by the decoder and the
// thumbnails: errors, and the warnings that mean damaged data, jump back to
// the caller with libjpeg's message; nothing is printed. Each object belongs
// to one call on one thread.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <span>

#include <jpeglib.h>

#include "prep/prep.h"

namespace velt::prep {

// A progressive file with more scans than this is refused as soon as the
// next scan starts. Cameras and encoders write about 10 (libjpeg's simple
// progression) and at most a few dozen, while a crafted file can hold
// thousands, each costing a pass over the whole picture's coefficients.
inline constexpr int kMaxScans = 64;

// Where libjpeg's errors go. A compressor or decompressor given one with
// UseErrorState longjmps to jump on an error, with the message in message.
struct ErrorState {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Points cinfo's error handling at state: an error, or a warning that means
// the picture data is damaged (libjpeg would go on and fill the rest with
// gray), formats its message and longjmps to state.jump; other warnings
// are only counted. Call it before jpeg_create_compress/decompress.
void UseErrorState(j_common_ptr cinfo, ErrorState& state);

// The decompressor and its error state, destroyed on every path. Callers
// set the jump (setjmp(err.jump)) in the function that calls libjpeg, with
// only objects without destructors in the frames between.
struct Decoder {
  jpeg_decompress_struct cinfo{};
  ErrorState err{};

  Decoder();
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Our own refusal, in the place where libjpeg's messages go; returns
  // false.
  bool Refuse(const char* message);

  // After jpeg_read_header: false, with the message set, when the picture
  // has more than kMaxPixels pixels.
  bool WithinPixelLimit();

  // The start of every decode: libjpeg's decompressor over data, its scans
  // limited to max_scans (LimitScans), the header read; false, with the
  // message set, when the picture is beyond WithinPixelLimit. libjpeg's
  // errors leave through err.jump, which the caller has set. REQUIRES: once.
  bool ReadHeader(std::span<const uint8_t> data, int max_scans);

  // From now on the decode stops with an error once the data starts scan
  // max_scans + 1. A progressive file may hold any number of scans, each
  // costing a pass over the whole picture's coefficients; encoders write
  // about ten. REQUIRES: before jpeg_start_decompress, at most once.
  void LimitScans(int max_scans);

 private:
  jpeg_progress_mgr progress_{};
  int max_scans_ = 0;
  static void CheckScans(j_common_ptr cinfo);
};

}  // namespace velt::prep
