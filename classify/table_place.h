// Making sure, before any work, that the run-wide table can be written, and
// keeping its rows when the write at the end fails all the same. Functions
// run on one task; they keep no state.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "engine/engine.h"

namespace velt::classify {

// Whether a table can be created at path (text as typed), found out by the
// operating system itself and leaving no file behind. Fails with the error
// that writing the table there would give, with path as typed in it:
// - path is a folder: the error of opening it for writing ("open PATH: Is a
//   directory" on POSIX);
// - nothing is at path: a file is created there exclusively and removed at
//   once; its error ("open PATH: No such file or directory" for a missing
//   folder, "open PATH: Permission denied" for an unwritable one);
// - a file (or a link) is at path: a hidden file is created exclusively in
//   path's folder and removed at once; its error, naming path.
// A file at path is never opened, so an earlier table there stays as it is.
Result<> CheckTablePlace(const std::string& path);

// Whether the table at path (text as typed) would replace one of the files
// a run is made of, decided by identity before anything is loaded (links
// and hard links count): fails with "the CSV PATH is the model MODEL:
// choose -o elsewhere", and likewise "is the model description JSON", "is
// the ONNX Runtime library LIB" and "is the program EXE", MODEL and LIB as
// in config, JSON as DescriptionPath makes it, EXE as the system reports
// it (program, when given, is used in place of that report). A library
// left to the system's search (an empty library_path) is not looked for.
Result<> CheckTableSparesProgram(
    const std::string& path, const engine::Config& config,
    const std::optional<std::filesystem::path>& program = std::nullopt,
    std::string_view flag = "-o");

// The checks of the frame table's path (-frames, text as typed) before any
// work, as the run table's: "the CSV PATH would be written inside the input
// folder (-readonly): choose -frames elsewhere" (InsideInput), "the CSV
// PATH is one of the images under INPUT: choose -frames elsewhere", "the
// CSV PATH is the run table: choose -frames elsewhere" (likewise "the box
// table of CSV", "the clip table of CSV") when it names one of them by
// text or identity, CheckTableSparesProgram's messages with -frames for
// -o, then CheckTablePlace.
Result<> CheckFrameTable(const std::string& path, const std::string& input, const std::string& csv,
                         bool readonly, const std::vector<std::string>& files,
                         const engine::Config& config);

// Where the rows of a table meant for path are kept when path cannot be
// written: the file name of path in the system's temporary folder, or
// "STEM-N.EXT" there for the smallest N from 1 that names nothing yet.
// Fails when the temporary folder cannot be found.
Result<std::filesystem::path> KeptRowsPath(const std::string& path);

// The error of a failed write of the table at path, after write (which
// writes the table at the path it is given) has been tried at
// KeptRowsPath(path): "FAILURE; the rows are kept in KEPT", or "FAILURE;
// the rows could not be kept either: REASON".
Error KeepRows(const Error& failure, const std::string& path,
               const std::function<Result<>(const std::string&)>& write);

}  // namespace velt::classify
