// Test JPEGs for GoogleTest tests, on prep/encode.h: files that fail
// the test instead of returning an error, and the few byte-level edits and
// searches that tests of damaged files make. Test-only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "prep/encode.h"

namespace velt::testjpeg {

// Encode(options, width, height, pixels), or, when the writer fails, a test
// failure "writer: MESSAGE" and an empty file.
inline std::vector<uint8_t> EncodeOrFail(const prep::Options& options, int width, int height,
                                         std::span<const uint8_t> pixels) {
  Result<std::vector<uint8_t>> file = prep::Encode(options, width, height, pixels);
  if (!file) {
    ADD_FAILURE() << "writer: " << file.error().message;
    return {};
  }
  return *file;
}

// A width x height file of Pattern(width, height, components, seed), as
// EncodeOrFail makes it.
inline std::vector<uint8_t> PatternJpeg(const prep::Options& options, int width, int height,
                                        uint32_t seed = 1) {
  return EncodeOrFail(options, width, height,
                      prep::Pattern(width, height, prep::Components(options.color), seed));
}

// The offset of the first marker ff mm from `from` on; the file's length when
// there is none.
inline size_t FindMarker(const std::vector<uint8_t>& file, uint8_t marker, size_t from = 2) {
  for (size_t i = from; i + 1 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == marker) return i;
  }
  return file.size();
}

// The start-of-scan markers of a file: entropy-coded data stuffs every ff
// byte, so each ff da is one.
inline int ScanCount(const std::vector<uint8_t>& file) {
  int n = 0;
  for (size_t at = FindMarker(file, 0xDA); at < file.size(); at = FindMarker(file, 0xDA, at + 2)) {
    ++n;
  }
  return n;
}

// file with width and height put into its first frame header (SOF0 or
// SOF2), whichever comes first; a test failure when it has neither.
inline std::vector<uint8_t> WithDeclaredSize(std::vector<uint8_t> file, int width, int height) {
  const size_t at = std::min(FindMarker(file, 0xC0), FindMarker(file, 0xC2));
  if (at + 9 > file.size()) {
    ADD_FAILURE() << "no frame header";
    return file;
  }
  file[at + 5] = static_cast<uint8_t>(height >> 8);
  file[at + 6] = static_cast<uint8_t>(height);
  file[at + 7] = static_cast<uint8_t>(width >> 8);
  file[at + 8] = static_cast<uint8_t>(width);
  return file;
}

}  // namespace velt::testjpeg
