// What a program wrote into a temporary stream or into a file, for tests
// that capture a stream velt writes to or read back a file it wrote.
// Test-only.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace velt {

// A temporary file to hand to code that writes a stream; Text() is the
// whole of what it wrote. Closed, and so removed, with the holder.
class Capture {
 public:
  Capture() : f_(std::tmpfile()) {}
  ~Capture() {
    if (f_ != nullptr) std::fclose(f_);
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::FILE* get() const { return f_; }

  std::string Text() const {
    std::string text;
    std::fflush(f_);
    std::rewind(f_);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f_)) > 0;) text.append(buf, n);
    return text;
  }

 private:
  std::FILE* f_;
};

// The whole contents of the file at path; empty when it cannot be read.
inline std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace velt
