// libFuzzer target for the strict reader of velt's run-wide table. Whatever
// it accepts, velt's writer writes back byte for byte (a "-nan" cell
// excepted, which a platform's printf may write as "nan"), and that text is
// accepted again. Any broken promise aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "results/run_table.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  velt::Result<velt::results::RunTable> table = velt::results::ParseRunTable("t.csv", text);
  if (!table) {
    Require(table.error().message.starts_with("t.csv:"));
    return 0;
  }
  const std::string written = velt::results::RunTableText(*table);
  if (text.find("-nan") == std::string_view::npos) Require(written == text);
  velt::Result<velt::results::RunTable> again = velt::results::ParseRunTable("t.csv", written);
  Require(again && velt::results::RunTableText(*again) == written);
  return 0;
}
