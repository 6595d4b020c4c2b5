/*
 * Checks that RecordBuilder orders cells by the header whatever the order of the Set calls, and
 * that an unknown column surfaces only in Build.
 */
#include "export/camtrap/record_builder.h"

#include <gtest/gtest.h>

namespace velt::exporter {
namespace {

// At namespace scope, so it outlives the builders, which keep a reference to it.
const std::vector<std::string> kHeader = {"a", "b", "c"};

TEST(RecordBuilderTest, CellsInTheHeadersOrder) {
  RecordBuilder record(kHeader);
  record.Set("c", "3");
  record.Set("a", "1");
  record.Set("c", "three");
  Result<std::vector<std::string>> cells = record.Build();
  ASSERT_TRUE(cells) << cells.error().message;
  EXPECT_EQ(*cells, (std::vector<std::string>{"1", "", "three"}));
}

TEST(RecordBuilderTest, AColumnNotInTheHeaderFails) {
  RecordBuilder record(kHeader);
  record.Set("a", "1");
  record.Set("bb", "2");
  // A second unknown column, to show that the first is the one named.
  record.Set("d", "4");
  Result<std::vector<std::string>> cells = record.Build();
  ASSERT_FALSE(cells);
  EXPECT_EQ(cells.error().message, "no column \"bb\" in the header");
}

}  // namespace
}  // namespace velt::exporter
