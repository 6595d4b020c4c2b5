// data_check FILE...: checks that each annotation file is whole: not empty,
// accepted by the strict reader, and with a metadata object as its first
// element. Prints "PATH: REASON" for each file that is not and exits 1 if
// any is; exits 0 when all are. Single-threaded test tool.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/os.h"
#include "datafile/data_file.h"

namespace {

// Why the file at path is not a whole annotation file; empty when it is.
std::string Problem(const std::filesystem::path& path) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return ec.message();
  if (size == 0) return "empty file";
  velt::Result<velt::datafile::DataFile> f = velt::datafile::ParseDataFileStrict(path);
  if (!f) return f.error().message;
  if (f->meta_unreadable) return "first element is not a metadata object";
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: data_check FILE...\n", stderr);
    return 2;
  }
  int bad = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path = velt::os::PathFromText(argv[i]);
    const std::string why = Problem(path);
    if (why.empty()) continue;
    std::printf("%s: %s\n", argv[i], why.c_str());
    ++bad;
  }
  return bad == 0 ? 0 : 1;
}
