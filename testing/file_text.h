// What a program wrote into a temporary FILE*, for tests that capture a
// stream velt writes to. Test-only.
#pragma once

#include <cstdio>
#include <string>

namespace velt {

// The whole contents of f, read from its start.
inline std::string FileText(std::FILE* f) {
  std::string text;
  std::fflush(f);
  std::rewind(f);
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  return text;
}

}  // namespace velt
