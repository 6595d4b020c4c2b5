#include "export/common/tables.h"

#include <gtest/gtest.h>

#include "base/os.h"
#include "model/model_description.h"
#include "results/run_table_writer.h"
#include "testing/temp_dir.h"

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

// -threshold relabels a chain's table by its detector's rule, and a
// picture that stays an animal keeps the species its classifier gave.
class ChainRelabelTest : public TempDirTest {};

TEST_F(ChainRelabelTest, AnAnimalKeepsItsSpecies) {
  const std::string graph = std::string(VELT_TEST_MODELS) + "/chain.onnx";
  Result<model::ModelDescription> m =
      model::ReadModelDescription(std::string(VELT_TEST_MODELS) + "/chain.json");
  ASSERT_TRUE(m) << m.error().message;
  ASSERT_TRUE(m->chain);
  const std::vector<std::string>& classes = m->classes;  // empty, p_animal's species, ...
  auto row = [&](float p_animal, const std::string& label) {
    results::ImageResult r;
    r.probs = std::vector<float>(classes.size(), 0.0f);
    (*r.probs)[0] = 1 - p_animal;
    r.label = label;
    return r;
  };
  const std::string species = classes[1];
  struct {
    float p_animal;
    std::string label, want;
  } cases[] = {
      {0.9f, species, species},    // still an animal: its species stays
      {0.9f, "animal", "animal"},  // the classifier was unsure
      {0.3f, species, "empty"},    // below -threshold 0.5: no animal now
  };
  std::vector<std::string> files;
  std::vector<results::ImageResult> rows;
  for (size_t i = 0; i < std::size(cases); ++i) {
    files.push_back(os::PathText(dir_ / ("card/" + std::to_string(i) + ".jpg")));
    rows.push_back(row(cases[i].p_animal, cases[i].label));
  }
  const std::string table = os::PathText(dir_ / "t.csv");
  ASSERT_TRUE(results::WriteRunTable(table, os::PathText(dir_ / "card"), files, *m, rows));
  TableFlags flags;
  flags.model = graph;
  flags.threshold = 0.5;
  const std::string args[] = {table};
  Result<LoadedTables> loaded = LoadTables(flags, {"threshold"}, args);
  ASSERT_TRUE(loaded) << loaded.error().message;
  const std::vector<results::RunTableRow>& got = loaded->tables[0].table.rows;
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].result.label, cases[i].want) << i;
}

}  // namespace
}  // namespace velt::exporter
