// The names file of velt-export camtrap-dp: velt's labels (common names)
// to the scientific names Camtrap DP wants, with an optional rank, taxon
// ID and vernacular names. Pure functions; safe to call from any thread.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velt::exporter {

struct Taxon {
  std::string scientific_name;
  std::string taxon_rank;                               // empty, or one of Camtrap DP's ranks
  std::string taxon_id;                                 // empty, or a global identifier
  std::map<std::string, std::string> vernacular_names;  // by three-letter language code
};

// By label.
using TaxonNames = std::map<std::string, Taxon>;

// Parses a names file (a CSV; name leads every message). Columns, by
// header name in any order: label and scientificName are required;
// taxonRank (kingdom, phylum, class, order, family, genus, species,
// subspecies), taxonID, vernacularName (English) and vernacularName.LLL
// (LLL a three-letter language code such as nld) are optional. Errors read
// "NAME:LINE:COLUMN: what" ("names.csv:4:1: label \"fox\" has a row
// already, on line 2"). When warnings is given, UserTable::FormulaWarning
// of each scientificName cell (the one that goes into the package's CSVs)
// is added to it, in file order.
Result<TaxonNames> ParseNamesFile(std::string_view name, std::string_view text,
                                  std::vector<std::string>* warnings = nullptr);

}  // namespace velt::exporter
