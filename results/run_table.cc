// The run-wide table in velt's form: the strict reader and the writer.
#include "results/run_table.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/os.h"
#include "base/utf8.h"
#include "results/csv.h"
#include "results/result_table.h"
#include "results/csv_reader.h"
#include "results/time_format.h"

namespace velt::results {
namespace {

// Where a parse stopped and why.
struct Problem {
  int64_t line;
  std::string what;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "YYYY-MM-DD hh:mm:ss" of a real date and time of day, as FormatTime writes it.
std::optional<CaptureTime> ParseTime(std::string_view s) {
  static constexpr std::string_view kForm = "dddd-dd-dd dd:dd:dd";
  if (s.size() != kForm.size()) return std::nullopt;
  for (size_t i = 0; i < s.size(); ++i) {
    if (kForm[i] == 'd' ? !IsDigit(s[i]) : s[i] != kForm[i]) return std::nullopt;
  }
  auto num = [&](size_t at, size_t len) {
    int v = 0;
    for (size_t i = at; i < at + len; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  using namespace std::chrono;
  const year_month_day date{year{num(0, 4)}, month{static_cast<unsigned>(num(5, 2))},
                            day{static_cast<unsigned>(num(8, 2))}};
  const int h = num(11, 2), m = num(14, 2), sec = num(17, 2);
  if (!date.ok() || h > 23 || m > 59 || sec > 59) return std::nullopt;
  return sys_days{date} + hours{h} + minutes{m} + seconds{sec};
}

// A probability as "%.4f" writes a float: an optional "-", the integer
// digits without a leading zero (but "0"), ".", four digits; or nan, -nan,
// inf, -inf.
std::optional<float> ParseProbability(std::string_view s) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  if (s == "nan") return kNaN;
  if (s == "-nan") return -kNaN;
  if (s == "inf") return kInf;
  if (s == "-inf") return -kInf;
  std::string_view body = s;
  if (!body.empty() && body[0] == '-') body.remove_prefix(1);
  const size_t dot = body.find('.');
  if (dot == std::string_view::npos || dot == 0 || body.size() - dot - 1 != 4) return std::nullopt;
  if (dot > 1 && body[0] == '0') return std::nullopt;
  for (size_t i = 0; i < body.size(); ++i) {
    if (i != dot && !IsDigit(body[i])) return std::nullopt;
  }
  // strtof, as libc++ has no from_chars for floating point; the text is
  // plain decimal here.
  const std::string digits(s);
  char* end = nullptr;
  const float value = std::strtof(digits.c_str(), &end);
  if (end != digits.c_str() + digits.size()) return std::nullopt;
  // Only a text that a float prints back as: "123456789.1234" is no float's.
  char printed[64];
  std::snprintf(printed, sizeof printed, "%.4f", static_cast<double>(value));
  if (s != printed) return std::nullopt;
  return value;
}

// The folder part of a relative path as velt writes it: the text before the
// last "/" or "\", or "." when there is none.
bool FolderMatches(std::string_view file, std::string_view folder) {
  if (folder == ".") return file.find('/') == std::string_view::npos;
  if (file.size() <= folder.size() + 1 || !file.starts_with(folder)) return false;
  const char sep = file[folder.size()];
  if (sep != '/' && sep != '\\') return false;
  return file.find(sep, folder.size() + 1) == std::string_view::npos;
}

const std::string_view kFixedFront[] = {"file", "folder", "time", "label", "p_animal"};
constexpr size_t kFront = std::size(kFixedFront);

Result<std::vector<std::string>> HeaderClasses(const std::vector<Cell>& header) {
  if (header.size() < kFront + 3) {
    return Fail("the header has " + std::to_string(header.size()) +
                " cells, a velt results table at least 8 (file, folder, time, label, p_animal, "
                "p_empty, one more class, error)");
  }
  for (size_t i = 0; i < kFront; ++i) {
    if (header[i].text != kFixedFront[i]) {
      return Fail("header cell " + std::to_string(i + 1) + " is " + Quote(header[i].text) +
                  ", velt writes " + Quote(kFixedFront[i]));
    }
  }
  if (header.back().text != "error") {
    return Fail("the last header cell is " + Quote(header.back().text) + ", velt writes \"error\"");
  }
  std::vector<std::string> classes;
  for (size_t i = kFront; i + 1 < header.size(); ++i) {
    const std::string& h = header[i].text;
    if (!h.starts_with("p_") || h.size() == 2) {
      return Fail("header cell " + std::to_string(i + 1) + " is " + Quote(h) +
                  ", velt writes \"p_\" and a class name");
    }
    classes.push_back(h.substr(2));
  }
  if (classes[0] != "empty") {
    return Fail("header cell 6 is " + Quote(header[kFront].text) +
                ", velt's first class column is \"p_empty\"");
  }
  return classes;
}

// The cells of one record, checked and parsed.
// REQUIRES: cells.size() == header.size().
Result<RunTableRow> ParseRow(const std::vector<std::string>& header,
                             const std::vector<std::string>& classes,
                             const std::vector<Cell>& cells) {
  RunTableRow row;
  row.file = cells[0].text;
  row.folder = cells[1].text;
  ImageResult& result = row.result;
  result.label = cells[3].text;
  result.error = cells.back().text;
  if (row.file.empty()) return Fail("the file cell is empty");
  if (!FolderMatches(row.file, row.folder)) {
    return Fail("folder " + Quote(row.folder) + " is not the folder of file " + Quote(row.file));
  }
  if (!cells[2].text.empty()) {
    std::optional<CaptureTime> time = ParseTime(cells[2].text);
    if (!time) return Fail("time " + Quote(cells[2].text) + " is not YYYY-MM-DD hh:mm:ss");
    result.time = *time;
    result.has_time = true;
  }
  size_t filled = 0;
  for (size_t i = kFront - 1; i + 1 < cells.size(); ++i) filled += !cells[i].text.empty();
  const size_t probabilities = classes.size() + 1;
  // A classified image's error cell holds its note.
  if (!result.error.empty() && !result.label.empty() && filled == probabilities) {
    result.note = std::move(result.error);
    result.error.clear();
  }
  if (!result.error.empty()) {
    if (!result.label.empty() || filled > 0) {
      return Fail("an image with an error has a label or probabilities");
    }
    return row;
  }
  if (filled != probabilities) {
    return Fail(filled == 0 ? std::string("neither probabilities nor an error")
                            : std::to_string(probabilities - filled) +
                                  " of the probability cells are empty");
  }
  std::vector<float> p;
  for (size_t i = kFront - 1; i + 1 < cells.size(); ++i) {
    std::optional<float> v = ParseProbability(cells[i].text);
    if (!v) {
      return Fail(header[i] + " " + Quote(cells[i].text) +
                  " is not a probability with four decimals");
    }
    if (i == kFront - 1) {
      row.p_animal = *v;
    } else {
      p.push_back(*v);
    }
  }
  result.probs = std::move(p);
  // A detector's table labels its animals "animal" without a class of that name.
  bool known = result.label == "empty" || result.label == "animal";
  for (size_t k = 1; k < classes.size() && !known; ++k) known = result.label == classes[k];
  if (!known)
    return Fail("label " + Quote(result.label) + " is neither \"empty\" nor a class of the header");
  return row;
}

// The records of text, the header's too: its line breaks outside quotes,
// and no more than a record of cells empty cells but file, folder and
// error (at least one byte each) can fill.
size_t RecordsAtMost(std::string_view text, size_t cells) {
  size_t ends = 0;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    ends += c == '\n' && !quoted;
  }
  return std::min(ends, text.size() / (cells + 2));
}

// A file that is on two rows: the pair whose later line comes first in the
// table, or nothing when every file is there once.
std::optional<std::pair<const RunTableRow*, const RunTableRow*>> FirstRepeat(
    const std::vector<RunTableRow>& rows) {
  std::vector<uint32_t> order(rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  // Stable: equal files stay in table order, the first of each group first.
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return rows[a].file < rows[b].file; });
  std::optional<std::pair<const RunTableRow*, const RunTableRow*>> repeat;
  for (size_t i = 1; i < order.size(); ++i) {
    const RunTableRow& first = rows[order[i - 1]];
    const RunTableRow& again = rows[order[i]];
    if (first.file != again.file) continue;
    if (!repeat || again.line < repeat->second->line) repeat.emplace(&first, &again);
    while (i + 1 < order.size() && rows[order[i + 1]].file == again.file) ++i;
  }
  return repeat;
}

Result<RunTable> Parse(std::string_view text, Problem& problem) {
  if (text.starts_with("\xef\xbb\xbf")) {
    return Fail(
        "the file starts with a UTF-8 byte order mark, which velt never writes "
        "(was the table saved by a spreadsheet?)");
  }
  CsvSplitter split(text);
  std::vector<std::string> header;
  RunTable table;
  bool reserved = false;
  while (!split.AtEnd()) {
    const int64_t line = split.line();
    problem.line = line;
    Result<std::vector<Cell>> cells = split.Next();
    if (!cells) {
      problem.line = split.line();
      return std::unexpected(cells.error());
    }
    if (!header.empty() && cells->size() != header.size()) {
      return Fail(std::to_string(cells->size()) + " cells, the header has " +
                  std::to_string(header.size()));
    }
    for (size_t i = 0; i < cells->size(); ++i) {
      const Cell& cell = (*cells)[i];
      const std::string column =
          header.empty() ? "header cell " + std::to_string(i + 1) : "the " + header[i] + " cell";
      if (!base::IsValidUtf8(cell.text)) return Fail(column + " is not valid UTF-8");
      if (cell.quoted != CsvNeedsQuotes(cell.text)) {
        return Fail(column + (cell.quoted ? " is in quotes, which velt writes only where needed"
                                          : " needs quotes, which velt would have written"));
      }
    }
    if (header.empty()) {
      Result<std::vector<std::string>> classes = HeaderClasses(*cells);
      if (!classes) return std::unexpected(classes.error());
      table.classes = std::move(*classes);
      for (Cell& c : *cells) header.push_back(std::move(c.text));
      continue;
    }
    Result<RunTableRow> row = ParseRow(header, table.classes, *cells);
    if (!row) return std::unexpected(row.error());
    if (!reserved) {
      // Once the table has shown a good row, its row array is made at its
      // size, never doubled while it grows (a copy of it at the peak).
      reserved = true;
      table.rows.reserve(RecordsAtMost(text, header.size()));
    }
    row->line = line;
    table.rows.push_back(std::move(*row));
  }
  if (auto repeat = FirstRepeat(table.rows)) {
    problem.line = repeat->second->line;
    return Fail("file " + Quote(repeat->second->file) + " is there twice, on lines " +
                std::to_string(repeat->first->line) + " and " +
                std::to_string(repeat->second->line));
  }
  return table;
}

}  // namespace

Result<RunTable> ParseRunTable(std::string_view name, std::string_view text) {
  if (text.empty()) return Fail(std::string(name) + ": empty file, not a velt results table");
  Problem problem{1, ""};
  Result<RunTable> table = Parse(text, problem);
  if (!table) return Wrap(std::string(name) + ":" + std::to_string(problem.line), table.error());
  return table;
}

std::string RunTableText(const RunTable& table) {
  model::ModelDescription model;
  model.classes = table.classes;
  std::string text;
  AppendCsvRecord(text, TableHeader(model, true));
  for (const RunTableRow& r : table.rows) {
    Record cells = {r.file, r.folder};
    Record shared = ResultCells(model, r.result);
    // The table's own p_animal cell, which 1 - p_empty rounded need not give.
    if (r.p_animal) shared[2] = ProbabilityText(*r.p_animal);
    cells.insert(cells.end(), shared.begin(), shared.end());
    AppendCsvRecord(text, cells);
  }
  return text;
}

Result<RunTable> ReadRunTable(std::string_view path) {
  Result<std::string> text = os::ReadFile(os::PathFromText(path), kMaxRunTableBytes);
  if (!text) return std::unexpected(text.error());
  return ParseRunTable(path, *text);
}

}  // namespace velt::results
