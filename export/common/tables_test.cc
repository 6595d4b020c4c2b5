#include "export/common/tables.h"

#include <gtest/gtest.h>

namespace velt::exporter {
namespace {

TEST(TablesTest, SplitNamed) {
  struct {
    std::string arg, name, path;
  } cases[] = {
      {"card7.csv", "", "card7.csv"},
      {"north=card7.csv", "north", "card7.csv"},
      {"north=runs/a=b.csv", "north", "runs/a=b.csv"},
      {"runs/a=b.csv", "", "runs/a=b.csv"},    // a "/" before "=": a path
      {"runs\\a=b.csv", "", "runs\\a=b.csv"},  // so is a "\"
      {"=card7.csv", "", "=card7.csv"},        // no name
      {"north=", "north", ""},
  };
  for (const auto& c : cases) {
    auto [name, path] = SplitNamed(c.arg);
    EXPECT_EQ(name, c.name) << c.arg;
    EXPECT_EQ(path, c.path) << c.arg;
  }
}

}  // namespace
}  // namespace velt::exporter
