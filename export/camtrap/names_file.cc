// The names file.
#include "export/camtrap/names_file.h"

#include <optional>
#include <vector>

#include "export/common/user_table.h"

namespace velt::exporter {
namespace {

// An unknown taxonRank is answered with this list in this order; the comparison is exact, so
// "Species" is refused.
constexpr std::string_view kRanks[] = {"kingdom", "phylum", "class",   "order",
                                       "family",  "genus",  "species", "subspecies"};

// The language code of a vernacular name column, or nullopt.
std::optional<std::string> Language(std::string_view column) {
  if (column == "vernacularName") return "eng";
  constexpr std::string_view kPrefix = "vernacularName.";
  // The prefix must be followed by exactly three characters, which the loop then holds to a-z:
  // "vernacularName.fra" gives "fra", while "vernacularName.fr" is no language column.
  if (!column.starts_with(kPrefix) || column.size() != kPrefix.size() + 3) return std::nullopt;
  std::string code(column.substr(kPrefix.size()));
  for (char c : code) {
    if (c < 'a' || c > 'z') return std::nullopt;
  }
  return code;
}

}  // namespace

// Checks the header first, then reads the rows into a map keyed by label, stopping at the first
// error. Warnings already appended stay in the caller's list even if a later row fails.
Result<TaxonNames> ParseNamesFile(std::string_view name, std::string_view text,
                                  std::vector<std::string>* warnings) {
  Result<UserTable> table = ParseUserTable(name, text);
  if (!table) return std::unexpected(table.error());
  const std::string n(name);
  // One entry per column, set only for vernacular names, so the header is decoded once and not
  // again for each row.
  std::vector<std::optional<std::string>> languages(table->header.size());
  for (size_t c = 0; c < table->header.size(); ++c) {
    const std::string& h = table->header[c];
    languages[c] = Language(h);
    if (h != "label" && h != "scientificName" && h != "taxonRank" && h != "taxonID" &&
        !languages[c]) {
      return Fail(n + ":1:" + std::to_string(c + 1) + ": unknown column " + Quote(h));
    }
  }
  for (std::string_view need : {"label", "scientificName"}) {
    if (!table->Column(need)) return Fail(n + ":1: no column " + Quote(need));
  }
  TaxonNames names;
  std::map<std::string, int64_t> lines;
  for (const UserTableRow& row : table->rows) {
    std::string label;
    Taxon taxon;
    for (size_t c = 0; c < table->header.size(); ++c) {
      const std::string& h = table->header[c];
      const std::string& cell = row.cells[c];
      const std::string where = table->Where(row, c);
      if (cell.empty()) {
        if (h == "label" || h == "scientificName") return Fail(where + ": " + h + " is empty");
        continue;
      }
      if (h == "label") {
        label = cell;
        auto [at, fresh] = lines.emplace(cell, row.line);
        if (!fresh) {
          return Fail(where + ": label " + Quote(cell) + " has a row already, on line " +
                      std::to_string(at->second));
        }
      } else if (h == "scientificName") {
        taxon.scientific_name = cell;
        // warnings may be null; the warning is then dropped and the name is still taken.
        if (std::string w = table->FormulaWarning(row, c); !w.empty() && warnings != nullptr) {
          warnings->push_back(std::move(w));
        }
      } else if (h == "taxonRank") {
        bool known = false;
        std::string list;
        for (std::string_view r : kRanks) {
          // The loop does not stop at a match, so list is complete whenever it is needed.
          known = known || r == cell;
          list += list.empty() ? "" : ", ";
          list += r;
        }
        if (!known) return Fail(where + ": taxonRank " + Quote(cell) + " is not one of " + list);
        taxon.taxon_rank = cell;
      } else if (h == "taxonID") {
        taxon.taxon_id = cell;
      } else {
        // The header check lets only vernacular columns reach this branch, so the language is set.
        // "vernacularName" and "vernacularName.eng" both mean "eng"; if both are filled, the later
        // column wins.
        taxon.vernacular_names[*languages[c]] = cell;
      }
    }
    // The label is neither empty nor a repeat here, since both have failed above, so no earlier
    // entry is overwritten.
    names[label] = std::move(taxon);
  }
  return names;
}

}  // namespace velt::exporter
