// The deployments file: reading it strictly and writing its template.
#include "export/camtrap/deployments_file.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <span>

#include "base/path_text.h"
#include "export/common/user_table.h"
#include "export/time/cameras.h"
#include "results/csv.h"

namespace velt::exporter {
namespace {

// Selects the check CheckCell runs on a cell. kTime and kOffset cells pass through it unchanged,
// because ParseDeploymentsFile parses them itself with CheckTime and ParseUtcOffset.
enum class Kind { kText, kNumber, kInteger, kBoolean, kEnum, kTime, kOffset };

// What a column's cells must satisfy. The limits are inclusive and only read for kNumber and
// kInteger. A rule with a max needs a min as well, since RangeText dereferences min whenever the
// two are not both set.
struct ColumnRule {
  std::string_view name;
  Kind kind = Kind::kText;
  std::optional<double> min, max;
  std::span<const std::string_view> values;  // kEnum
  bool required = false;
};

// CheckCell compares these exactly, case included, and lists them in this order in its error
// message.
constexpr std::string_view kFeatureTypes[] = {
    "roadPaved",    "roadDirt",    "trailHiking", "trailGame", "roadUnderpass",
    "roadOverpass", "roadBridge",  "culvert",     "burrow",    "nestSite",
    "carcass",      "waterSource", "fruitingTree"};

ColumnRule Column(std::string_view name, Kind kind = Kind::kText, std::optional<double> min = {},
                  std::optional<double> max = {}, bool required = false) {
  // The allowed values stay empty here, so an enum column has to be written as a ColumnRule of its
  // own, as featureType is.
  return ColumnRule{name, kind, min, max, {}, required};
}

// In the template's order.
const ColumnRule kColumns[] = {
    Column("folder", Kind::kText, {}, {}, true),
    Column("deploymentID"),
    Column("latitude", Kind::kNumber, -90, 90, true),
    Column("longitude", Kind::kNumber, -180, 180, true),
    Column("utcOffset", Kind::kOffset, {}, {}, true),
    Column("deploymentStart", Kind::kTime),
    Column("deploymentEnd", Kind::kTime),
    Column("locationName"),
    Column("locationID"),
    Column("coordinateUncertainty", Kind::kInteger, 1),
    Column("setupBy"),
    Column("cameraID"),
    Column("cameraModel"),
    Column("cameraDelay", Kind::kInteger, 0),
    Column("cameraHeight", Kind::kNumber, 0),
    Column("cameraDepth", Kind::kNumber, 0),
    Column("cameraTilt", Kind::kInteger, -90, 90),
    Column("cameraHeading", Kind::kInteger, 0, 360),
    Column("detectionDistance", Kind::kNumber, 0),
    Column("timestampIssues", Kind::kBoolean),
    Column("baitUse", Kind::kBoolean),
    ColumnRule{"featureType", Kind::kEnum, {}, {}, kFeatureTypes, false},
    Column("habitat"),
    Column("deploymentGroups"),
    Column("deploymentTags"),
    Column("deploymentComments"),
};

// to_chars without a precision gives the shortest text that reads back as the same double, so a
// limit prints as "-90" and not "-90.000000". 32 bytes are enough for any double in that form.
std::string NumberText(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::optional<double> ParseNumber(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  // strtod, as libc++ has no from_chars for floating point; it must see
  // neither blanks, a second sign nor a hexadecimal number, which it would
  // take.
  const std::string_view body = s.starts_with('-') ? s.substr(1) : s;
  // Asking for a digit or a point first also keeps out "inf" and "nan", which strtod accepts.
  // "0x10" begins with a digit, hence the separate search for x.
  if (body.empty() || !((body[0] >= '0' && body[0] <= '9') || body[0] == '.') ||
      body.find_first_of("xX") != std::string_view::npos) {
    return std::nullopt;
  }
  // strtod needs a terminating NUL, which a string_view does not promise.
  const std::string digits(s);
  char* end = nullptr;
  const double v = std::strtod(digits.c_str(), &end);
  // Text left over fails here, as in "50°", and so does a lone ".", of which strtod takes nothing.
  // A number too large for a double, such as 1e999, comes back infinite and is refused too.
  if (end != digits.c_str() + digits.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<int64_t> ParseInteger(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  int64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops at the first character it cannot use, so "1.5" leaves ptr at the point and is
  // refused. A value outside int64_t sets ec.
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The range clause of a message: "between -90 and 90", "0 or more".
std::string RangeText(const ColumnRule& column) {
  if (column.min && column.max)
    return "between " + NumberText(*column.min) + " and " + NumberText(*column.max);
  // Reached when at most one limit is set, and that one must be min.
  return NumberText(*column.min) + " or more";
}

// Checks one non-empty cell of an optional or required column and gives its
// table form. where is "NAME:LINE:COLUMN".
Result<std::string> CheckCell(const ColumnRule& column, const std::string& cell,
                              const std::string& where) {
  // Every message of this function starts with this, for example "deployments.csv:3:2: latitude ".
  const std::string head = where + ": " + std::string(column.name) + " ";
  switch (column.kind) {
    // folder is exempt from the missing-value test because its cell is matched against the run's
    // folders, and one of those may really be called "NA".
    case Kind::kText:
      // Camtrap DP reads these as missing values.
      if (column.name != "folder" && (cell == "NA" || cell == "NaN" || cell == "nan")) {
        return Fail(head + Quote(cell) + " would read as an empty cell in the package");
      }
      return cell;
    case Kind::kTime:
    case Kind::kOffset:
      return cell;
    case Kind::kNumber:
    case Kind::kInteger: {
      std::optional<double> v;
      if (column.kind == Kind::kNumber) {
        v = ParseNumber(cell);
        if (!v) return Fail(head + Quote(cell) + " is not a number");
      } else {
        std::optional<int64_t> i = ParseInteger(cell);
        if (!i) return Fail(head + Quote(cell) + " is not a whole number");
        // The double serves only the range check; the result is built from the cell's own text.
        v = static_cast<double>(*i);
      }
      // The limits themselves pass: latitude 90 is accepted, 91 is not.
      if ((column.min && *v < *column.min) || (column.max && *v > *column.max)) {
        return Fail(head + cell + " is not " + RangeText(column));
      }
      // The text is kept rather than printed again from the number, so "50.10" keeps its last
      // zero. Only a leading plus goes: "+151.25" becomes "151.25".
      return cell.starts_with('+') ? cell.substr(1) : cell;
    }
    case Kind::kBoolean: {
      // Any capitalisation is taken, so a spreadsheet's "TRUE" ends up as "true".
      std::string b = Lower(cell);
      if (b != "true" && b != "false") return Fail(head + Quote(cell) + " is not true or false");
      return b;
    }
    case Kind::kEnum: {
      // The list grows during the search and is complete only when nothing matched, which is the
      // one case that prints it.
      std::string list;
      for (std::string_view v : column.values) {
        if (v == cell) return cell;
        list += list.empty() ? "" : ", ";
        list += v;
      }
      return Fail(head + Quote(cell) + " is not one of " + list);
    }
  }
  // No listed Kind gets here, as each case above returns.
  return cell;
}

// The deploymentStart or deploymentEnd of a row.
Result<ZonedTime> CheckTime(const std::string& cell, bool is_end, int row_offset,
                            const std::string& where, std::string_view column) {
  std::optional<WrittenTime> t = ParseWrittenTime(cell);
  if (!t) {
    return Fail(where + ": " + std::string(column) + " " + Quote(cell) +
                " is not a date (YYYY-MM-DD) or a date and time (YYYY-MM-DD hh:mm:ss)");
  }
  // A zone written in the cell wins over the row's offset: "2026-03-02T08:00:00Z" stays at Z in a
  // row of -03:30.
  ZonedTime z{t->reading, t->offset_minutes.value_or(row_offset)};
  // Moves a bare end date to the last second of its day, so 2026-03-13 ends at 23:59:59. It is
  // added to the local reading, so the offset plays no part.
  if (t->date_only && is_end) z.reading += std::chrono::hours(24) - std::chrono::seconds(1);
  return z;
}

// The rule of each column of table, in the file's order. Errors:
// "NAME:1:C: unknown column "X"", "NAME:1: no column "X"" for a required one.
Result<std::vector<const ColumnRule*>> ColumnRules(std::string_view name, const UserTable& table) {
  const std::string n(name);
  // rules[c] belongs to cell c of each row. The pointers lead into kColumns, which lives as long
  // as the program.
  std::vector<const ColumnRule*> rules;
  for (size_t c = 0; c < table.header.size(); ++c) {
    const ColumnRule* found = nullptr;
    for (const ColumnRule& column : kColumns) {
      if (column.name == table.header[c]) found = &column;
    }
    if (found == nullptr) {
      return Fail(n + ":1:" + std::to_string(c + 1) + ": unknown column " + Quote(table.header[c]));
    }
    rules.push_back(found);
  }
  // Runs after the header scan, so an unknown column is reported before a missing required one.
  for (const ColumnRule& column : kColumns) {
    if (column.required && !table.Column(column.name)) {
      return Fail(n + ":1: no column " + Quote(column.name));
    }
  }
  return rules;
}

}  // namespace

// The id comes from DefaultCameraId, so a change there also changes the deploymentIDs of rows that
// give none and those in new templates.
std::string DefaultDeploymentId(std::string_view folder) { return DefaultCameraId(folder); }

// Stops at the first error and then returns no rows and no warnings. Each row is read in two
// passes over its cells, then checked as a whole and against the first row with its deploymentID.
Result<DeploymentsFile> ParseDeploymentsFile(std::string_view name, std::string_view text,
                                             const std::vector<std::string>& folders) {
  Result<UserTable> table = ParseUserTable(name, text);
  if (!table) return std::unexpected(table.error());
  Result<std::vector<const ColumnRule*>> column_rules = ColumnRules(name, *table);
  if (!column_rules) return std::unexpected(column_rules.error());
  const std::vector<const ColumnRule*>& rules = *column_rules;
  std::map<std::string, std::string> run_folders;  // slashed -> as the run writes it
  // If two folders of the run become equal once slashed, emplace keeps the first.
  for (const std::string& f : folders) run_folders.emplace(base::ForwardSlashed(f), f);

  DeploymentsFile out;
  // Keyed by the run's spelling, so "south/gate" and "south\gate" count as one folder. The keys
  // also show at the end which folders had no row.
  std::map<std::string, int64_t> folder_lines;
  std::map<std::string, size_t> id_rows;  // deploymentID -> its first row in out.rows
  for (const UserTableRow& row : table->rows) {
    DeploymentSettings d;
    d.line = row.line;
    // Stored before any check or conversion, so that DeploymentsTemplate can give the cells back
    // as they were typed.
    for (size_t c = 0; c < rules.size(); ++c) d.written[std::string(rules[c]->name)] = row.cells[c];
    // The offset first: the times of the row need it.
    for (size_t c = 0; c < rules.size(); ++c) {
      const ColumnRule& column = *rules[c];
      const std::string& cell = row.cells[c];
      const std::string where = table->Where(row, c);
      // This pass alone looks for empty required cells. A row with latitude 91 and no utcOffset is
      // therefore reported for the empty offset first.
      if (cell.empty()) {
        if (column.required) return Fail(where + ": " + std::string(column.name) + " is empty");
        continue;
      }
      if (column.name == "utcOffset") {
        std::optional<int> offset = ParseUtcOffset(cell);
        if (!offset) {
          return Fail(where + ": utcOffset " + Quote(cell) +
                      " is not +hh:mm, -hh:mm or Z (as +02:00)");
        }
        d.offset_minutes = *offset;
      }
    }
    // By now offset_minutes is set whatever the column order, since utcOffset is a required column
    // and an empty cell has already failed.
    for (size_t c = 0; c < rules.size(); ++c) {
      const ColumnRule& column = *rules[c];
      const std::string& cell = row.cells[c];
      if (cell.empty()) continue;
      const std::string where = table->Where(row, c);
      Result<std::string> value = CheckCell(column, cell, where);
      if (!value) return std::unexpected(value.error());
      if (column.kind == Kind::kText) {
        if (std::string w = table->FormulaWarning(row, c); !w.empty())
          out.warnings.push_back(std::move(w));
      }
      if (column.name == "folder") {
        auto f = run_folders.find(base::ForwardSlashed(cell));
        if (f == run_folders.end()) {
          return Fail(where + ": folder " + Quote(cell) + " is not a folder of the run");
        }
        // When the folder is already there, emplace changes nothing and at points to the earlier
        // row's line for the message.
        auto [at, fresh] = folder_lines.emplace(f->second, row.line);
        if (!fresh) {
          return Fail(where + ": folder " + Quote(cell) + " has a row already, on line " +
                      std::to_string(at->second));
        }
        // Keeps the run's spelling, not the cell's; the template and the search for missing
        // folders compare this text exactly.
        d.folder = f->second;
      } else if (column.name == "deploymentID") {
        d.deployment_id = cell;
      } else if (column.name == "latitude") {
        d.latitude = *value;
        // The dereference cannot fail, because CheckCell has already parsed this same cell with
        // ParseNumber.
        d.latitude_value = *ParseNumber(cell);
      } else if (column.name == "longitude") {
        d.longitude = *value;
        d.longitude_value = *ParseNumber(cell);
      } else if (column.name == "deploymentStart" || column.name == "deploymentEnd") {
        bool is_end = column.name == "deploymentEnd";
        Result<ZonedTime> t = CheckTime(cell, is_end, d.offset_minutes, where, column.name);
        if (!t) return std::unexpected(t.error());
        (is_end ? d.end : d.start) = *t;
      } else if (column.name != "utcOffset") {
        d.columns[std::string(column.name)] = *value;
      }
    }
    // Has to wait until all cells are read, as deploymentID may stand before folder. A default id
    // can equal one given in another row; the two rows then form one deployment.
    if (d.deployment_id.empty()) d.deployment_id = DefaultDeploymentId(d.folder);
    // Folders of one camera share its place and its clock.
    if (auto [at, fresh] = id_rows.emplace(d.deployment_id, out.rows.size()); !fresh) {
      // The reference holds only until the push_back below, which may move the rows. That is also
      // why id_rows stores an index and not a pointer.
      const DeploymentSettings& first = out.rows[at->second];
      const std::string other = " of deploymentID " + Quote(d.deployment_id) + " is not line " +
                                std::to_string(first.line) + "'s ";
      // Compares the parsed values, so "50" and "50.0" agree, while the message shows the texts as
      // given.
      if (d.latitude_value != first.latitude_value) {
        return Fail(table->Where(row, *table->Column("latitude")) + ": latitude " + d.latitude +
                    other + first.latitude);
      }
      if (d.longitude_value != first.longitude_value) {
        return Fail(table->Where(row, *table->Column("longitude")) + ": longitude " + d.longitude +
                    other + first.longitude);
      }
      if (d.offset_minutes != first.offset_minutes) {
        return Fail(table->Where(row, *table->Column("utcOffset")) + ": utcOffset " +
                    FormatUtcOffset(d.offset_minutes) + other +
                    FormatUtcOffset(first.offset_minutes));
      }
    }
    // Both names are in columns only if the header has them and the cells are filled, so looking
    // up the column for the message succeeds.
    if (d.columns.contains("cameraHeight") && d.columns.contains("cameraDepth")) {
      return Fail(table->Where(row, *table->Column("cameraDepth")) +
                  ": give cameraHeight or cameraDepth, not both");
    }
    // Instants are compared because start and end may carry different zones: 08:00+02:00 comes
    // before 07:00Z. Equal instants are allowed.
    if (d.start && d.end && d.end->Instant() < d.start->Instant()) {
      return Fail(table->Where(row, *table->Column("deploymentEnd")) +
                  ": deploymentEnd is before deploymentStart");
    }
    out.rows.push_back(std::move(d));
  }
  for (const std::string& f : folders) {
    if (!folder_lines.contains(f)) out.missing_folders.push_back(f);
  }
  return out;
}

// Goes through kColumns rather than the existing file's header, so the result has every column in
// the template's order even if that file had a few in another order.
std::string DeploymentsTemplate(const std::vector<std::string>& folders,
                                const DeploymentsFile* existing) {
  std::string out = "\xef\xbb\xbf";
  std::vector<std::string> cells;
  for (const ColumnRule& column : kColumns) cells.emplace_back(column.name);
  results::AppendCsvRecord(out, cells);
  for (const std::string& folder : folders) {
    const DeploymentSettings* have = nullptr;
    if (existing != nullptr) {
      for (const DeploymentSettings& d : existing->rows) {
        // ParseDeploymentsFile allows one row per folder, so at most one row matches.
        if (d.folder == folder) have = &d;
      }
    }
    cells.clear();
    for (const ColumnRule& column : kColumns) {
      std::string cell;
      // For a known folder, a column its file lacked stays empty, and so does a deploymentID left
      // blank; the default is written only for folders without a row.
      if (have != nullptr) {
        auto w = have->written.find(std::string(column.name));
        if (w != have->written.end()) cell = w->second;
        // Replaces the spelling typed in the file with the run's.
        if (column.name == "folder") cell = folder;
      } else if (column.name == "folder") {
        cell = folder;
      } else if (column.name == "deploymentID") {
        cell = DefaultDeploymentId(folder);
      }
      cells.push_back(std::move(cell));
    }
    results::AppendCsvRecord(out, cells);
  }
  return out;
}

}  // namespace velt::exporter
