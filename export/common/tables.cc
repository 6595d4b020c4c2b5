// The tables a command reads, checked against the model.
#include "export/common/tables.h"

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <system_error>

#include "base/durable_file.h"
#include "base/os.h"
#include "results/label.h"

namespace velt::exporter {
namespace {

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& s : items) text += (text.empty() ? "" : ", ") + s;
  return text;
}

// The file's base name without a final ".csv" (any letter case).
std::string DefaultName(std::string_view path) {
  std::string base = os::PathText(os::PathFromText(path).filename());
  // A file called just ".csv" keeps its name, since cutting it would leave none; "Card7.CSV"
  // becomes "Card7".
  if (base.size() > 4) {
    std::string tail = base.substr(base.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ".csv") base.resize(base.size() - 4);
  }
  return base;
}

}  // namespace

void TableFlags::Register(cli::FlagSet& flags, const Environment& env, bool with_threshold) {
  model = os::PathText(env.exe_folder / "velt.onnx");
  flags.String("model", &model, "the model graph the run used (only NAME.json beside it is read)");
  if (with_threshold) {
    flags.Float("threshold", &threshold,
                "label again from the table's probabilities: animal when 1 - p_empty >= T "
                "(unset: the table's labels)");
  }
}

std::pair<std::string, std::string> SplitNamed(std::string_view arg) {
  // The first "=" decides, so "north=runs/a=b.csv" splits after "north" and the second "=" stays
  // in the path. In "runs/a=b.csv" the text before it holds a "/", so the whole argument is a
  // path.
  const size_t eq = arg.find('=');
  if (eq == 0 || eq == std::string_view::npos ||
      arg.substr(0, eq).find_first_of("/\\") != std::string_view::npos) {
    return {"", std::string(arg)};
  }
  return {std::string(arg.substr(0, eq)), std::string(arg.substr(eq + 1))};
}

Result<LoadedTables> LoadTables(const TableFlags& flags, const std::set<std::string>& given,
                                std::span<const std::string> args) {
  LoadedTables loaded;
  Result<model::ModelDescription> model =
      model::ReadModelDescription(model::DescriptionPath(flags.model));
  if (!model) return std::unexpected(model.error());
  loaded.model = std::move(*model);
  // Asked of given, not of the value: -threshold 0 is then refused below rather than taken for a
  // flag left out.
  const bool relabel = given.contains("threshold");
  if (relabel) {
    // Checked as the float that the labels are made with, not as the double typed: a value too
    // small for a float turns into 0 and is refused. Written as !(t > 0), the test also catches
    // NaN, for which every comparison is false.
    const auto t = static_cast<float>(flags.threshold);
    if (!(t > 0) || !std::isfinite(t)) {
      return Fail("-threshold " + cli::FloatText(flags.threshold) + ": must be a number above 0");
    }
    if (t > 1) {
      return Fail("-threshold " + cli::FloatText(flags.threshold) +
                  ": must be at most 1 (1 - p_empty is never more)");
    }
    // Kept in the description, so that relabelling below and whoever reads loaded.model later use
    // the same threshold.
    loaded.model.threshold = t;
  }
  // The commands hold every table at once: their sizes together keep to
  // the limit of one.
  uint64_t total = 0;
  for (const std::string& arg : args) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(os::PathFromText(SplitNamed(arg).second), ec);
    // On failure file_size returns the largest uintmax_t, which would wrap the sum. Such a file
    // adds nothing here and is left for ReadRunTable to deal with.
    if (!ec) total += size;
  }
  if (args.size() > 1 && total > results::kMaxRunTableBytes) {
    return Fail("the tables hold " + std::to_string(total >> 20) + " MiB together, more than the " +
                std::to_string(results::kMaxRunTableBytes >> 20) +
                " MiB that velt-export works on at once: give fewer at a time");
  }
  std::map<std::string, std::string> paths_by_name;
  for (const std::string& arg : args) {
    auto [name, path] = SplitNamed(arg);
    if (name.empty()) name = DefaultName(path);
    // The name becomes the leading folder of the rows' paths in Combined, where "." or ".." would
    // point to another place instead of naming the table. Checked after the default is filled in,
    // as a path ending in ".." yields such a name too.
    if (name == "." || name == ".." || name.empty()) {
      return Fail(Quote(arg) + ": a table's name may not be \"\", \".\" or \"..\"");
    }
    // Tested before the table is read. emplace leaves an earlier entry alone, so on a clash
    // it->second is the path of the first table: a/card.csv and b/card.csv are both "card". It
    // copies name and path, which are moved from only at the end of the turn.
    if (auto [it, fresh] = paths_by_name.emplace(name, path); !fresh) {
      return Fail("two tables named " + Quote(name) + " (" + it->second + ", " + path +
                  "): name them NAME=PATH");
    }
    Result<results::RunTable> table = results::ReadRunTable(path);
    if (!table) return std::unexpected(table.error());
    const std::vector<std::string>& classes = loaded.model.classes;
    // Order counts as well as names, because a row's probabilities are matched to the classes by
    // position.
    if (table->classes != classes) {
      return Fail(path + ": the table's classes (" + Joined(table->classes) +
                  ") are not those of the model " + flags.model + " (" + Joined(classes) + ")");
    }
    if (relabel) {
      const bool detector = loaded.model.io && loaded.model.io->output.IsDetector();
      for (results::RunTableRow& row : table->rows) {
        results::ImageResult& r = row.result;
        // A row without probabilities has nothing to label from and keeps the label it was read
        // with.
        if (!r.probs) continue;
        // A detector's row labels by its boxes' rule: animal, person, ...
        std::string label = detector
                                ? results::LabelForBoxes(*r.probs, loaded.model.threshold, classes)
                                : results::LabelFor(*r.probs, loaded.model.threshold, classes);
        // A chain's species came from its classifier on the box, which the
        // detector's threshold does not touch: an animal stays its species.
        const std::vector<std::string>& categories =
            detector ? loaded.model.io->output.categories : classes;
        // A label that is neither "empty" nor one of the detector's own categories can only be a
        // species here.
        const bool species =
            loaded.model.chain && !r.label.empty() && r.label != "empty" &&
            std::find(categories.begin(), categories.end(), r.label) == categories.end();
        // With a threshold of 0.5, a species row whose animal probability is 0.9 comes out as
        // "animal" again and keeps its species; at 0.3 it comes out as "empty", which replaces it.
        // A plain "animal" label is simply written anew.
        if (!(species && label == "animal")) r.label = std::move(label);
      }
    }
    loaded.tables.push_back({std::move(name), std::move(path), std::move(*table)});
  }
  return loaded;
}

results::RunTable Combined(const LoadedTables& loaded, bool prefix) {
  results::RunTable all;
  all.classes = loaded.model.classes;
  const std::string sep(1, os::Separator());
  for (const NamedTable& t : loaded.tables) {
    // By value: the copy takes the prefix and is moved into the result, while loaded stays as it
    // was.
    for (results::RunTableRow row : t.table.rows) {
      if (prefix) {
        row.file = t.name + sep + row.file;
        // For a table named north, folder "a" becomes "north/a" (with the platform's separator),
        // but "." becomes "north", not "north/.".
        row.folder = row.folder == "." ? t.name : t.name + sep + row.folder;
      }
      all.rows.push_back(std::move(row));
    }
  }
  return all;
}

results::RunTable TakeCombined(LoadedTables& loaded, bool prefix) {
  results::RunTable all;
  all.classes = loaded.model.classes;
  // One table without a prefix needs no change to its rows, so the whole array changes hands and
  // no row is touched.
  if (loaded.tables.size() == 1 && !prefix) {
    all.rows = std::move(loaded.tables[0].table.rows);
    loaded.tables[0].table.rows.clear();
    return all;
  }
  size_t count = 0;
  for (const NamedTable& t : loaded.tables) count += t.table.rows.size();
  // Reserved for all rows at once: growing step by step would hold an old and a new array together
  // at each move, on top of the tables not yet emptied.
  all.rows.reserve(count);
  const std::string sep(1, os::Separator());
  for (NamedTable& t : loaded.tables) {
    // By reference, unlike in Combined: the cells are changed in place and then moved out, so
    // loaded's rows are spent from here on.
    for (results::RunTableRow& row : t.table.rows) {
      if (prefix) {
        row.file = t.name + sep + row.file;
        row.folder = row.folder == "." ? t.name : t.name + sep + row.folder;
      }
      all.rows.push_back(std::move(row));
    }
    // Each table's rows go as soon as they are moved, so that the peak is
    // one table's row array more than the result, not all of them.
    std::vector<results::RunTableRow>().swap(t.table.rows);
  }
  return all;
}

Result<> WriteWhole(std::string_view path, std::string_view contents) {
  return base::ReplaceFileKeepingMode(os::PathFromText(path), contents, 0666);
}

}  // namespace velt::exporter
