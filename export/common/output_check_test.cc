/*
 * Checks which outputs CheckOutputFile accepts when a run table and a model description are the
 * inputs. An input under its own name, a folder and an input under a second name must be refused
 * with the exact message, while a new name is accepted.
 */
#include "export/common/output_check.h"

#include <fstream>

#include <gtest/gtest.h>

#include "base/os.h"
#include "testing/temp_dir.h"

namespace velt::exporter {
namespace {

namespace fs = std::filesystem;

class CheckOutputFileTest : public TempDirTest {};

TEST_F(CheckOutputFileTest, RefusesAnInputByIdentityAndWhatIsNoFile) {
  const std::string table = os::PathText(dir_ / "run.csv");
  const std::string model_json = os::PathText(dir_ / "m.json");
  std::ofstream(dir_ / "run.csv") << "t";
  std::ofstream(dir_ / "m.json") << "{}";
  fs::create_directories(dir_ / "folder");
  const std::vector<ReadFile> inputs{{"table", table}, {"model description", model_json}};

  std::error_code ec;
  // Gives m.json a second name, which a comparison of path texts would miss. Not every file system
  // has hard links, so ec is kept until the end of the test, where that case is left out if the
  // link could not be made.
  fs::create_hard_link(dir_ / "m.json", dir_ / "hard.json", ec);
  const std::string hard = os::PathText(dir_ / "hard.json");
  const std::string folder = os::PathText(dir_ / "folder");
  struct {
    std::string output;
    std::string want;  // "" when accepted
  } cases[] = {
      {table, "the JSON " + table + " is the table " + table + ": choose -o elsewhere"},
      {folder, "the JSON " + folder + " is not a regular file: choose -o elsewhere"},
      {os::PathText(dir_ / "new.json"), ""},
  };
  for (const auto& c : cases) {
    Result<> r = CheckOutputFile("JSON", c.output, inputs);
    if (c.want.empty()) {
      EXPECT_TRUE(r) << c.output << ": " << r.error().message;
    } else {
      ASSERT_FALSE(r) << c.output;
      EXPECT_EQ(r.error().message, c.want);
    }
  }
  if (!ec) {
    Result<> r = CheckOutputFile("JSON", hard, inputs);
    ASSERT_FALSE(r);
    // The message names both the output as given and the input it turned out to be.
    EXPECT_EQ(r.error().message, "the JSON " + hard + " is the model description " + model_json +
                                     ": choose -o elsewhere");
  }
}

}  // namespace
}  // namespace velt::exporter
