// A fresh, empty folder for each test, removed when the test ends, and the
// few file verbs that tests of folder contents speak. Test-only.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

namespace velt {

// dir_ is new and empty during each test. Its name holds the test's names and
// a random number, so that runs of the same tests side by side (a sanitizer
// build beside a normal one) never share it. Fixtures with more to set up
// call TempDirTest::SetUp() first.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("velt_") + t->test_suite_name() + "_" + t->name() + "_" +
                       std::to_string(std::random_device{}());
    for (char& c : name) {
      if (c == '/') c = '_';  // parameterised tests' names
    }
    dir_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::filesystem::path dir_;
};

// TempDirTest with files put into the test folder and its names read back.
class TempDirFilesTest : public TempDirTest {
 protected:
  // Puts text into the file name in the test folder; returns its path.
  std::filesystem::path WriteTextFile(const std::string& name, std::string_view text) {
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

}  // namespace velt
