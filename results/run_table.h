// The run-wide results table that velt writes with -o, in velt's own form:
// the strict reader (its header, its CSV form and its cells exactly as velt
// writes them, or an error that names the file, the line and what was
// wrong) and the writer of a table read or put together. Pure functions;
// safe to call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "results/image_result.h"

namespace velt::results {

// One line of the table, its cells parsed.
struct RunTableRow {
  int64_t line = 0;    // the line of the file where the record starts (the header is line 1)
  std::string file;    // the image path relative to the run's input folder, as written
  std::string folder;  // its folder part as written; "." for the input folder itself
  std::optional<float> p_animal;  // the p_animal cell; nullopt for an unreadable image
  // The time, probabilities, label and error cells; width and height,
  // which the table does not hold, are 0.
  ImageResult result;
};

struct RunTable {
  std::vector<std::string> classes;  // from the p_ columns in order; at least two, "empty" first
  std::vector<RunTableRow> rows;     // in table order
};

// Parses the whole text of a run-wide table; name (the path as typed) leads
// every message: "NAME:LINE: WHAT" ("card7.csv:18: 9 cells, the header has
// 11"), or "NAME: WHAT" for the file as a whole. What is accepted, and
// nothing else:
// - the header "file,folder,time,label,p_animal,p_empty,p_C...,error" with
//   at least one class after "empty", then any number of records;
// - cells separated by ",", every record (the last one too) ended by LF;
//   a cell in double quotes exactly when velt's writer quotes it, a double
//   quote inside written twice; CR only inside quotes; every cell UTF-8;
// - every record with the header's number of cells; a non-empty file cell
//   whose folder part ("/" or "\" before the last element) is the folder cell,
//   or "." when it has none; time empty or "YYYY-MM-DD hh:mm:ss" (a real
//   date and time of day);
// - a classified image: label "empty" or one of the classes after it,
//   p_animal and every class cell as printf's "%.4f" writes a float
//   ("0.2510", "-0.0000", "nan", "-nan", "inf"; not "123456789.1234",
//   which no float prints), and an error cell that is empty or holds the
//   result's note (read into ImageResult::note, the error left empty);
// - an unreadable image: a non-empty error cell, label and all probability
//   cells empty;
// - every file cell once ("NAME:9: file \"a.JPG\" is there twice, on lines
//   4 and 9", the first file in table order that is there again);
// - no UTF-8 byte order mark in front ("NAME:1: the file starts with a UTF-8
//   byte order mark, which velt never writes (...)").
Result<RunTable> ParseRunTable(std::string_view name, std::string_view text);

// The largest table ReadRunTable reads: 256 MiB, some two million images.
// velt-export's commands hold from 5 (merge) to 30 (camtrap-dp) times a
// table's size in memory, so this keeps the largest of them under 8 GiB.
inline constexpr uint64_t kMaxRunTableBytes = uint64_t{256} << 20;

// Reads the file at path (a path as typed) and parses it with ParseRunTable,
// path as its name. A file that cannot be read (also one that is not a
// regular file, or larger than kMaxRunTableBytes) fails with the file
// layer's message ("open PATH: reason").
Result<RunTable> ReadRunTable(std::string_view path);

// The table in velt's CSV form, byte for byte as velt writes a run-wide
// table with these rows; ParseRunTable reads it back to the same rows.
std::string RunTableText(const RunTable& table);

}  // namespace velt::results
