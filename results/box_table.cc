// The box table's records and file. Runs on one task.
#include "results/box_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/number_text.h"
#include "base/os.h"
#include "base/path_text.h"
#include "results/csv_reader.h"
#include "results/run_table_writer.h"
#include "results/side_table.h"

namespace velt::results {
namespace {

// Turns the boxes of a run into CSV records and reads such a table back into detections grouped by
// file. One header builder serves both directions: the writer asks it for the columns a run needs,
// and the parser compares the first record with its result for each combination of frame and
// species. The parser then finds cells by position, so the column order here and the indices there
// must change together. Reading stops at the first bad line and returns an error, not a partial
// map.
const char* const kHeader[] = {"file", "category", "confidence", "x", "y", "width", "height"};
const char* const kFrame = "frame";
const char* const kSpecies[] = {"species", "species_confidence"};

// The header for a table with the frame and species columns or without.
std::vector<std::string> Header(bool frame, bool species) {
  // The frame goes before the species pair; the parser's cell 7 and species_at rely on that order.
  std::vector<std::string> h(std::begin(kHeader), std::end(kHeader));
  if (frame) h.push_back(kFrame);
  if (species) h.insert(h.end(), std::begin(kSpecies), std::end(kSpecies));
  return h;
}

// A number from 0 to 1 as "%.3f" or "%.4f" writes one.
std::optional<double> Unit(const std::string& text) {
  // Only the upper bound is tested here, so the lower one rests on what PlainNumber accepts.
  // Exactly 1 passes.
  std::optional<double> v = PlainNumber(text);
  if (!v || *v > 1) return std::nullopt;
  return v;
}

}  // namespace

std::string BoxTablePath(std::string_view csv_path) {
  return SideTablePath(csv_path, "_boxes.csv");
}

std::vector<Record> BoxTableRecords(std::string_view root, const std::vector<std::string>& files,
                                    const std::vector<ImageResult>& rows,
                                    const model::ModelDescription& model, bool chain) {
  // One clip anywhere widens every record, since the parser refuses a record whose cell count
  // differs from the header's.
  const bool frame = std::any_of(rows.begin(), rows.end(),
                                 [](const ImageResult& r) { return r.clip.has_value(); });
  std::vector<Record> table = {Header(frame, chain)};
  // Read before the loop, so model.io must be set even when files is empty.
  const std::vector<std::string>& categories = model.io->output.categories;
  // Files and rows pair by index. An image without boxes adds no record and so has no key when the
  // table is read back.
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string file = base::RelativeText(root, files[i]).value_or(files[i]);
    for (const model::Detection& d : rows[i].boxes) {
      Record r = {file,
                  categories[static_cast<size_t>(d.category)],
                  base::FixedText(d.confidence, 3),
                  base::FixedText(d.x, 4),
                  base::FixedText(d.y, 4),
                  base::FixedText(d.w, 4),
                  base::FixedText(d.h, 4)};
      // A negative frame means none and becomes an empty cell.
      if (frame) r.push_back(d.frame >= 0 ? std::to_string(d.frame) : "");
      if (chain) {
        r.push_back(d.species);
        // Tied to the label, not to the number: a confidence left on an unlabelled box is dropped,
        // as the parser refuses one without the other.
        r.push_back(d.species.empty() ? "" : base::FixedText(d.species_confidence, 3));
      }
      table.push_back(std::move(r));
    }
  }
  return table;
}

Result<BoxesByFile> ParseBoxTable(std::string_view name, std::string_view text,
                                  const std::vector<std::string>& categories) {
  CsvSplitter split(text);
  auto fail = [&](int64_t line, const std::string& what) {
    return Fail(std::string(name) + ":" + std::to_string(line) + ": " + what);
  };
  // Checked before Next because there is no line to name yet.
  if (split.AtEnd()) return Fail(std::string(name) + ": empty, not a velt box table");
  auto header = split.Next();
  if (!header) return fail(1, header.error().message);
  std::vector<std::string> names;
  for (const Cell& c : *header) names.push_back(c.text);
  bool frame = false, species = false, header_ok = false;
  // Bit 0 of k stands for the frame and bit 1 for species, so k = 2 tries species alone. The loop
  // ends on a match, which leaves both flags describing the header found.
  for (int k = 0; k < 4 && !header_ok; ++k) {
    frame = (k & 1) != 0;
    species = (k & 2) != 0;
    header_ok = names == Header(frame, species);
  }
  if (!header_ok) return fail(1, "not the header of a velt box table");
  const size_t width = names.size();
  // 7 without a frame column, 8 with one.
  const size_t species_at = std::size(kHeader) + (frame ? 1 : 0);
  BoxesByFile boxes;
  while (!split.AtEnd()) {
    // Taken before Next moves the splitter on, so that messages name the record's own line.
    const int64_t line = split.line();
    auto record = split.Next();
    if (!record) return fail(line, record.error().message);
    // This check makes the fixed cell indices below valid.
    if (record->size() != width) {
      return fail(
          line, std::to_string(record->size()) + " cells, the header has " + std::to_string(width));
    }
    const std::vector<Cell>& c = *record;
    // The position in categories becomes the box's category; the first match wins if a name occurs
    // twice.
    auto found = std::find(categories.begin(), categories.end(), c[1].text);
    if (found == categories.end())
      return fail(line, "category " + Quote(c[1].text) + " is not the model's");
    model::Detection d;
    d.category = static_cast<int>(found - categories.begin());
    std::optional<double> v[5];
    // The same offset picks cell and name: k = 2 reads c[4] and reports kHeader[4], "y".
    for (int k = 0; k < 5; ++k) {
      v[k] = Unit(c[2 + k].text);
      if (!v[k])
        return fail(line, std::string(kHeader[2 + k]) + " " + Quote(c[2 + k].text) +
                              " is not a number from 0 to 1");
    }
    d.confidence = static_cast<float>(*v[0]);
    d.x = *v[1];
    d.y = *v[2];
    d.w = *v[3];
    d.h = *v[4];
    if (frame && !c[7].text.empty()) {
      std::optional<int64_t> n = PlainCount(c[7].text);
      if (!n) return fail(line, "frame " + Quote(c[7].text) + " is not a frame number");
      d.frame = *n;
    }
    if (species) {
      const std::string& p = c[species_at + 1].text;
      d.species = c[species_at].text;
      // Both empty or both filled passes; "fox" beside an empty confidence gives false != true and
      // fails.
      if (d.species.empty() != p.empty())
        return fail(line, "species " + Quote(d.species) + " with species_confidence " + Quote(p));
      if (!p.empty()) {
        std::optional<double> u = Unit(p);
        if (!u)
          return fail(line, "species_confidence " + Quote(p) + " is not a number from 0 to 1");
        d.species_confidence = static_cast<float>(*u);
      }
    }
    // Creates the list at a file's first box; later ones append, so a file's records need not be
    // adjacent.
    boxes[c[0].text].push_back(std::move(d));
  }
  return boxes;
}

Result<BoxesByFile> ReadBoxTable(std::string_view path,
                                 const std::vector<std::string>& categories) {
  // The path as typed is converted only for opening; the parser gets it unchanged for its
  // messages.
  auto text = os::ReadFile(os::PathFromText(std::string(path)), kMaxSideTableBytes);
  if (!text) return std::unexpected(text.error());
  return ParseBoxTable(path, *text, categories);
}

Result<> WriteBoxTable(std::string_view path, std::string_view root,
                       const std::vector<std::string>& files, const std::vector<ImageResult>& rows,
                       const model::ModelDescription& model, bool chain) {
  return WriteCsvTable(os::PathFromText(std::string(path)),
                       BoxTableRecords(root, files, rows, model, chain));
}

}  // namespace velt::results
