// The clip table's records and file. Runs on one task.
#include "results/clip_table.h"

#include <algorithm>
#include <cstdint>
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

// Turns the clip results of a run into CSV records and parses such text back into ClipResult
// values keyed by the file cell. Writing goes from WriteClipTable through ClipTableRecords to
// WriteCsvTable; reading goes from ReadClipTable to ParseClipTable, which takes records from a
// CsvSplitter and converts their cells with Number, Words and PlainCount. Both directions rest on
// the column order given here, so the names, the order of the cells written and the indexes used
// in parsing must change together. Parsing stops at the first bad record and returns no partial
// table.
const char* const kHeader[] = {"file",   "duration", "frame_rate", "best_frame",
                               "capped", "damaged",  "frames",     "frame_p_animal"};

// A number of at least 0 as "%.3f" writes one.
std::optional<double> Number(std::string_view text) {
  // "%.3f" puts digits on both sides of the point, so ".5" and "5." are refused here, as is a text
  // of 41 characters or more.
  if (text.size() > 40 || text.starts_with('.') || text.ends_with('.')) return std::nullopt;
  return PlainNumber(text);
}

// The words of a cell separated by single spaces; none for an empty cell.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  // Without this return the loop would yield one empty word, and an empty frames cell would be
  // refused instead of meaning no frames.
  if (text.empty()) return words;
  size_t at = 0;
  for (;;) {
    const size_t space = text.find(' ', at);
    // Two spaces in a row yield an empty word: "0  30" gives "0", "" and "30", and the caller's
    // number check then refuses the cell.
    words.push_back(text.substr(at, space == text.npos ? text.npos : space - at));
    if (space == text.npos) return words;
    at = space + 1;
  }
}

}  // namespace

std::string ClipTablePath(std::string_view csv_path) {
  return SideTablePath(csv_path, "_clips.csv");
}

bool HasClips(const std::vector<ImageResult>& rows) {
  return std::any_of(rows.begin(), rows.end(),
                     [](const ImageResult& r) { return r.clip.has_value(); });
}

std::vector<Record> ClipTableRecords(std::string_view root, const std::vector<std::string>& files,
                                     const std::vector<ImageResult>& rows) {
  std::vector<Record> table = {Record(std::begin(kHeader), std::end(kHeader))};
  for (size_t i = 0; i < files.size(); ++i) {
    if (!rows[i].clip) continue;
    const ClipResult& c = *rows[i].clip;
    std::string frames, p_animal;
    for (size_t k = 0; k < c.frames.size(); ++k) {
      if (k > 0) frames += ' ';
      frames += std::to_string(c.frames[k]);
    }
    for (size_t k = 0; k < c.frame_p_animal.size(); ++k) {
      if (k > 0) p_animal += ' ';
      // Three decimals lose precision: 0.8555f is written as 0.855, and that is what a reader gets
      // back.
      p_animal += base::FixedText(c.frame_p_animal[k], 3);
    }
    // A path with no relative form is written as listed. A best_frame of -1 becomes an empty cell,
    // which the parser turns back into -1.
    table.push_back({base::RelativeText(root, files[i]).value_or(files[i]),
                     base::FixedText(c.duration, 3), base::FixedText(c.frame_rate, 3),
                     c.best_frame >= 0 ? std::to_string(c.best_frame) : "", c.capped ? "yes" : "no",
                     std::to_string(c.damaged), frames, p_animal});
  }
  return table;
}

Result<> WriteClipTable(std::string_view path, std::string_view root,
                        const std::vector<std::string>& files,
                        const std::vector<ImageResult>& rows) {
  return WriteCsvTable(os::PathFromText(std::string(path)), ClipTableRecords(root, files, rows));
}

Result<ClipsByFile> ParseClipTable(std::string_view name, std::string_view text) {
  CsvSplitter split(text);
  auto fail = [&](int64_t line, const std::string& what) {
    return Fail(std::string(name) + ":" + std::to_string(line) + ": " + what);
  };
  if (split.AtEnd()) return Fail(std::string(name) + ": empty, not a velt clip table");
  auto header = split.Next();
  if (!header) return fail(1, header.error().message);
  // The size is compared first, so the loop never indexes past kHeader; it ends at the first name
  // that differs.
  bool header_ok = header->size() == std::size(kHeader);
  for (size_t k = 0; header_ok && k < header->size(); ++k)
    header_ok = (*header)[k].text == kHeader[k];
  if (!header_ok) return fail(1, "not the header of a velt clip table");
  ClipsByFile clips;
  while (!split.AtEnd()) {
    // Taken before Next(), which moves the count on, also over line breaks inside quoted cells;
    // messages thus name the line where the record starts.
    const int64_t line = split.line();
    auto record = split.Next();
    if (!record) return fail(line, record.error().message);
    // Has to come before the cells are read by index, since c[0] to c[7] are not checked again.
    if (record->size() != std::size(kHeader)) {
      return fail(line, std::to_string(record->size()) + " cells, the header has 8");
    }
    const std::vector<Cell>& c = *record;
    auto bad = [&](size_t k, const char* what) {
      return fail(line, std::string(kHeader[k]) + " " + Quote(c[k].text) + " is not " + what);
    };
    ClipResult r;
    std::optional<double> duration = Number(c[1].text), rate = Number(c[2].text);
    if (!duration) return bad(1, "a number of seconds");
    if (!rate) return bad(2, "a number of frames a second");
    r.duration = *duration;
    r.frame_rate = *rate;
    // An empty cell leaves best_frame at its default of -1.
    if (!c[3].text.empty()) {
      std::optional<int64_t> best = PlainCount(c[3].text);
      if (!best) return bad(3, "a frame number");
      r.best_frame = *best;
    }
    if (c[4].text != "yes" && c[4].text != "no") return bad(4, "\"yes\" or \"no\"");
    r.capped = c[4].text == "yes";
    std::optional<int64_t> damaged = PlainCount(c[5].text);
    if (!damaged) return bad(5, "a count");
    r.damaged = *damaged;
    for (std::string_view w : Words(c[6].text)) {
      std::optional<int64_t> n = PlainCount(w);
      if (!n) return bad(6, "frame numbers separated by spaces");
      r.frames.push_back(*n);
    }
    for (std::string_view w : Words(c[7].text)) {
      std::optional<double> p = Number(w);
      // "1.000" passes and "1.5" does not; the lower bound is Number's.
      if (!p || *p > 1) return bad(7, "numbers from 0 to 1 separated by spaces");
      r.frame_p_animal.push_back(static_cast<float>(*p));
    }
    // An empty frame_p_animal goes with any number of frames; otherwise "0 30" with "0.5" fails as
    // 1 value for 2 frames.
    if (!r.frame_p_animal.empty() && r.frame_p_animal.size() != r.frames.size()) {
      return fail(line, std::to_string(r.frame_p_animal.size()) + " values of frame_p_animal for " +
                            std::to_string(r.frames.size()) + " frames");
    }
    // emplace keeps the first entry and reports false for a repeated file cell.
    if (!clips.emplace(c[0].text, std::move(r)).second)
      return fail(line, Quote(c[0].text) + " is named twice");
  }
  return clips;
}

Result<ClipsByFile> ReadClipTable(std::string_view path) {
  auto text = os::ReadFile(os::PathFromText(std::string(path)), kMaxSideTableBytes);
  if (!text) return std::unexpected(text.error());
  return ParseClipTable(path, *text);
}

}  // namespace velt::results
