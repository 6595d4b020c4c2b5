// The fresh test folder with the few file verbs the annotation file
// library's tests speak: TempDirFilesTest's, with files written under the
// name those tests use (FileText, from testing/file_text.h, reads a file
// back). Test-only.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "testing/file_text.h"
#include "testing/temp_dir.h"

namespace velt::datafile {

class TempDirTest : public velt::TempDirFilesTest {
 protected:
  // Puts text into the file name in the test folder; returns its path.
  std::filesystem::path WriteDataFile(const std::string& name, std::string_view text) {
    return WriteTextFile(name, text);
  }
};

}  // namespace velt::datafile
