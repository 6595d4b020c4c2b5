/*
 * Exercises ParseNamesFile on in-memory CSV text, without touching the disk. The first test parses
 * a good table and checks the Taxon stored under each label; the second runs a table of faulty
 * texts and compares each whole error message, so any change to the parser's wording or positions
 * shows up here.
 */
#include "export/camtrap/names_file.h"

#include <gtest/gtest.h>

namespace velt::exporter {
namespace {

TEST(NamesFileTest, ReadsNamesRanksAndVernacularNames) {
  Result<TaxonNames> n = ParseNamesFile(
      "names.csv",
      "label,scientificName,taxonRank,vernacularName,vernacularName.nld,taxonID\n"
      "fox,Vulpes vulpes,species,red fox,vos,https://www.checklistbank.org/dataset/COL2023/taxon/5BSG3\n"
      "deer,Cervidae,family,,,\n");
  ASSERT_TRUE(n) << n.error().message;
  ASSERT_EQ(n->size(), 2u);
  const Taxon& fox = n->at("fox");
  EXPECT_EQ(fox.scientific_name, "Vulpes vulpes");
  EXPECT_EQ(fox.taxon_rank, "species");
  EXPECT_EQ(fox.taxon_id, "https://www.checklistbank.org/dataset/COL2023/taxon/5BSG3");
  // The plain vernacularName column is stored under "eng", next to the "nld" taken from the other
  // column's suffix.
  EXPECT_EQ(fox.vernacular_names,
            (std::map<std::string, std::string>{{"eng", "red fox"}, {"nld", "vos"}}));
  EXPECT_EQ(n->at("deer").taxon_rank, "family");
  EXPECT_TRUE(n->at("deer").vernacular_names.empty());
}

TEST(NamesFileTest, Errors) {
  struct {
    std::string text;
    std::string want;
  } cases[] = {
      {"label,scientificName\nfox,Vulpes vulpes\nfox,Vulpes\n",
       "n.csv:3:1: label \"fox\" has a row already, on line 2"},
      {"label,scientificName\nfox,\n", "n.csv:2:2: scientificName is empty"},
      {"label,scientificName,taxonRank\nfox,Vulpes vulpes,Species\n",
       "n.csv:2:3: taxonRank \"Species\" is not one of kingdom, phylum, class, order, family, "
       "genus, species, subspecies"},
      {"label,name\n", "n.csv:1:2: unknown column \"name\""},
      {"label,vernacularName.english\n", "n.csv:1:2: unknown column \"vernacularName.english\""},
      {"label,taxonRank\n", "n.csv:1: no column \"scientificName\""},
  };
  for (const auto& c : cases) {
    Result<TaxonNames> n = ParseNamesFile("n.csv", c.text);
    ASSERT_FALSE(n) << c.want;
    EXPECT_EQ(n.error().message, c.want);
  }
}

}  // namespace
}  // namespace velt::exporter
