// The annotation file (".data") library: the in-memory model of one file, the
// writer that replaces a file on disk durably, and the strict and lenient
// reader. The library keeps no state: every function may run on any thread,
// and each DataFile is a plain value owned by its caller.
//
// On disk a file is one compact JSON array: the metadata object, then one
// five-element array per segment, [StartTime, EndTime, FreqLow, FreqHigh,
// [label objects...]]. Members the library does not know are kept in the
// Extra maps, so reading a file and writing it back preserves them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace velt::datafile {

// An annotation file larger than this is refused unread. velt's own hold a
// few hundred bytes, and one with thousands of hand-made segments is still
// far below a megabyte.
inline constexpr uint64_t kMaxDataFileBytes = uint64_t{64} << 20;

// A file with more segments, more labels in all or more members in one
// object (metadata or label) than this is refused: each costs the reader
// a few hundred bytes however short its text ("{}" is a label), so the
// limit keeps what reading a file takes within about 100 MB beyond its
// size. Real files hold a handful of each.
inline constexpr size_t kMaxDataFileParts = 100000;

// A member that no field took, by name. Values as read are null, booleans,
// doubles (Kind::kNumber, each with its text as read, which the writer puts
// back when the double's shortest form would change the number's value),
// strings, and arrays and objects kept as their JSON text (Kind::kRaw, which
// the writer writes as if parsed: the memory of a large one stays about its
// size); a caller may also store json::Value::Integer, which is written as
// an integer, or arrays and objects it builds. An empty map stands for an
// absent one.
using ExtraMap = std::map<std::string, json::Value>;

struct DataMeta {
  std::string operator_name{};  // "Operator", written when not empty
  std::string reviewer{};       // "Reviewer", written when not empty
  double duration = 0;          // "Duration", written when greater than 0
  // Every other metadata member. An entry named like one of the three above
  // replaces that member in the file.
  ExtraMap extra{};
};

struct Label {
  std::string species{};    // "species", always written
  int64_t certainty = 0;    // "certainty", always written, as an integer
  std::string filter{};     // "filter", written when not empty
  std::string call_type{};  // "calltype", written when not empty
  std::string comment{};    // "comment", written when not empty
  bool bookmark = false;    // "bookmark", written as true when set
  // Every other label member; an entry with one of the names above replaces
  // that member in the file.
  ExtraMap extra{};
};

struct Segment {
  double start_time = 0;
  double end_time = 0;
  double freq_low = 0;
  double freq_high = 0;
  std::vector<Label> labels{};

  // Whether one of the labels has exactly this filter (byte for byte).
  bool HasFilterLabel(std::string_view filter) const;
};

struct DataFile {
  DataMeta meta{};
  std::vector<Segment> segments{};
  // The path the file was read from, as given to the reader; empty for a
  // file built in memory. Writing ignores it.
  std::filesystem::path file_path{};
  // Set by the reader when the file's first element was not a metadata
  // object it could read (a number, a string, null, an object holding a
  // number beyond the range of a double...). Meta is then empty, and writing
  // the file back would replace that element with an empty object, so a
  // caller that must not lose data leaves such a file alone.
  bool meta_unreadable = false;

  // The file's bytes: compact JSON, object members in byte order of their
  // names at every depth, segments and labels in list order (nothing is
  // sorted here). Fails on a value JSON cannot hold (NaN, an infinity).
  Result<std::string> Encode() const;

  // Encodes the file and puts it at path with ReplaceFileDurably (mode 0644,
  // base/durable_file.h). When encoding fails nothing is written. The
  // DataFile is not changed.
  Result<> Write(const std::filesystem::path& path) const;
};

// Reads the annotation file at path strictly: any segment or label that does
// not fit the format fails the whole read, with a message naming the segment
// (counted from 1, the metadata being element 0), the label (from 0) and the
// member, e.g. "invalid segment 2 in PATH: label 0: field \"certainty\":
// expected number, got string". The metadata never fails the read. Segments
// come out sorted by StartTime, the labels of each by Species (byte order).
// Other failures: the file's read error as it is, "parse JSON: ..." when it
// is not a JSON array, "empty .data file" for [] or null, "PATH: more than
// 100000 labels" (or segments, or "an object of more than 100000 members")
// beyond kMaxDataFileParts. Reading takes about twice the file's size, and
// at most about 100 MB more.
Result<DataFile> ParseDataFileStrict(const std::filesystem::path& path);

// Reads the annotation file at path, strictly or leniently. Lenient mode fails
// only when the file cannot be read, is not a JSON array or is empty; a
// segment that cannot be used is skipped with the line
// "warning: skipping invalid segment N in PATH: REASON\n" on warnings
// (standard error when not given), a label that is not an object is dropped,
// and a member of the wrong type leaves its field at zero while the member is
// kept in Extra, so that writing the file back keeps it.
Result<DataFile> ParseDataFile(const std::filesystem::path& path, bool strict);
Result<DataFile> ParseDataFile(const std::filesystem::path& path, bool strict,
                               std::ostream& warnings);

// ParseDataFile over bytes already in memory; path is only recorded in
// FilePath and used in messages.
Result<DataFile> ParseDataBytes(std::string_view bytes, const std::filesystem::path& path,
                                bool strict, std::ostream& warnings);

}  // namespace velt::datafile
