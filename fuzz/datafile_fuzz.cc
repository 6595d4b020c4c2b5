// Fuzz target for the annotation file reader in both modes: no crash, the
// strict mode prints nothing and agrees with the lenient mode on every file it
// accepts, and whatever either mode reads encodes to bytes that the same mode
// reads back to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "datafile/data_file.h"

namespace {

using velt::Result;
using velt::datafile::DataFile;
using velt::datafile::ParseDataBytes;

[[noreturn]] void failWith(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

std::string encoded(const DataFile& f, const char* which) {
  Result<std::string> bytes = f.Encode();
  if (!bytes) failWith(std::string(which) + " result does not encode: " + bytes.error().message);
  return *bytes;
}

// Reads bytes in the given mode and checks that encoding the result is
// stable; returns the encoding, or nothing when the read fails.
std::optional<std::string> roundTrip(std::string_view bytes, bool strict) {
  const char* mode = strict ? "strict" : "lenient";
  std::ostringstream warnings;
  Result<DataFile> f = ParseDataBytes(bytes, "fuzz.data", strict, warnings);
  if (strict && !warnings.str().empty()) failWith("strict read printed: " + warnings.str());
  if (!f) return std::nullopt;
  std::string once = encoded(*f, mode);
  std::ostringstream againWarnings;
  Result<DataFile> again = ParseDataBytes(once, "fuzz.data", strict, againWarnings);
  if (!again)
    failWith(std::string(mode) + " read rejects its own encoding " + once + ": " +
             again.error().message);
  if (!againWarnings.str().empty()) {
    failWith(std::string(mode) + " read warns on its own encoding " + once + ": " +
             againWarnings.str());
  }
  std::string twice = encoded(*again, mode);
  if (twice != once) failWith(std::string(mode) + " encoding changes: " + once + " then " + twice);
  return once;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::optional<std::string> strict = roundTrip(bytes, true);
  std::optional<std::string> lenient = roundTrip(bytes, false);
  if (strict && !lenient) failWith("lenient read rejects what the strict read accepts");
  if (strict && *strict != *lenient) {
    failWith("strict and lenient reads differ: " + *strict + " and " + *lenient);
  }
  return 0;
}
