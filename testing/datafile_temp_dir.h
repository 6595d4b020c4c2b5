// The fresh test folder with the few file verbs the annotation file
// library's tests speak (FileText, from testing/file_text.h, reads a file
// back). Test-only.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include "testing/file_text.h"
#include "testing/temp_dir.h"

namespace velt::datafile {

class TempDirTest : public velt::TempDirTest {
 protected:
  // Puts text into the file name in the test folder; returns its path.
  std::filesystem::path WriteDataFile(const std::string& name, std::string_view text) {
    std::filesystem::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  // The names in the test folder, hidden ones included.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      names.insert(e.path().filename().string());
    }
    return names;
  }
};

}  // namespace velt::datafile
