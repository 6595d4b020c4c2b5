// The model description reader on arbitrary file contents: no crash, no
// sanitizer report; a description it accepts has the promised shape (at
// least two labels, "empty" first, a finite threshold above 0), and every
// refusal begins "model description: " (for JSON that does not parse, the
// JSON reader's own message after it). The reader takes a path, so each
// input goes into one memory file of this process (Linux's memfd), read
// through its /proc/self/fd path: nothing on disk, nothing left behind.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

#include "base/json.h"
#include "model/model_description.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

// The memory file's descriptor, made on first use.
int InputFile() {
  static const int fd = memfd_create("model_desc_fuzz", 0);
  Require(fd >= 0);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = InputFile();
  Require(ftruncate(fd, 0) == 0);
  for (size_t done = 0; done < size;) {
    const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    Require(n > 0);
    done += static_cast<size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  velt::Result<velt::model::ModelDescription> m = velt::model::ReadModelDescription(path);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  velt::Result<velt::json::Value> doc = velt::json::Parse(text);
  if (m) {
    Require(doc.has_value());
    Require(m->classes.size() >= 2 && m->classes[0] == "empty");
    Require(m->threshold > 0 && std::isfinite(m->threshold));
    return 0;
  }
  constexpr std::string_view kPrefix = "model description: ";
  Require(m.error().message.starts_with(kPrefix));
  if (!doc) Require(m.error().message == std::string(kPrefix) + doc.error().message);
  return 0;
}
