// Sorting a card's pictures into label folders.
#include "export/sort/folders.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <system_error>

#include "base/file_identity.h"
#include "base/os.h"
#include "export/common/card_file.h"
#include "export/common/output_folders.h"
#include "export/common/parallel_work.h"
#include "export/common/tables.h"
#include "export/sort/verified_copy.h"

namespace velt::exporter {

namespace fs = std::filesystem;

// Puts the picture's path on the card below its label, so "a/b.JPG" labelled "deer" gives
// "deer/a/b.JPG" and pictures of the same name in different card folders stay apart. An error
// takes precedence over the label. The result is relative to the destination, and its first
// component is always the label folder, which the callers below rely on.
Result<fs::path> SortedPath(const SortItem& item) {
  const std::string folder = !item.error.empty() ? "unreadable" : item.label;
  const fs::path label = os::PathFromText(folder);
  // The label must be exactly one path component: "a/b" has two and is refused. The root test is
  // needed besides the count, since "/" is a single component too, and "." and ".." would lead out
  // of a label folder of their own.
  if (folder.empty() || folder == "." || folder == ".." || label.has_root_path() ||
      std::distance(label.begin(), label.end()) != 1) {
    return Fail("label " + folder + ": not a folder name");
  }
  Result<fs::path> file = CardRelativePath(item.file);
  if (!file) return std::unexpected(file.error());
  return label / *file;
}

// The moved and not-a-file parts appear only when they are not zero, so a plain run reads "3
// copied, 1 skipped, 0 different, 0 failed".
std::string CountsText(const SortCounts& c, bool link) {
  return std::to_string(c.copied) + (link ? " linked, " : " copied, ") + std::to_string(c.skipped) +
         " skipped, " + std::to_string(c.different) + " different, " +
         (c.moved > 0 ? std::to_string(c.moved) + " moved, " : "") +
         (c.not_file > 0 ? std::to_string(c.not_file) + " not a file, " : "") +
         std::to_string(c.failed) + " failed";
}

namespace {

// Whether the file at copy is a copy of source that this command made: a
// regular file (not a link) with the source's size and modification time
// and its bytes, or the source's own file (a hard link).
bool IsCopyOf(const fs::path& source, const fs::path& copy) {
  // The tests go from cheap to costly, and the bytes are read only when type, size and time agree.
  // Any error answers false, which makes the callers leave the file alone: a true here can lead to
  // the file being moved or removed.
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(copy, ec)) ||
      os::EntryType(copy, ec) != fs::file_type::regular) {
    return false;
  }
  const uintmax_t size = fs::file_size(source, ec);
  if (ec || fs::file_size(copy, ec) != size || ec) return false;
  const fs::file_time_type time = fs::last_write_time(source, ec);
  if (ec || fs::last_write_time(copy, ec) != time || ec) return false;
  // A hard link is the same file as the source, so there is no need to read it against itself.
  if (fs::equivalent(source, copy, ec)) return true;
  return SameBytes(source, copy).value_or(false);
}

// The label folders at the top of dest, as folders (no links).
std::vector<fs::path> LabelFoldersIn(const fs::path& dest) {
  std::vector<fs::path> labels;
  std::error_code ec;
  for (fs::directory_iterator it(dest, ec), end; !ec && it != end; it.increment(ec)) {
    // A separate error code, so that an entry whose type can't be read is passed over without
    // ending the walk, which stops on ec.
    std::error_code type_ec;
    if (os::EntryType(it->path(), type_ec) == fs::file_type::directory) {
      labels.push_back(it->path().filename());
    }
  }
  // Directory order is unspecified; sorting settles which of several earlier copies is the one
  // moved.
  std::sort(labels.begin(), labels.end());
  return labels;
}

// Moves the earlier copies of source that this command made in other label
// folders to target (the first one; the others, then the same as target,
// are removed); true when it moved or removed one. A file that is not such
// a copy is never touched.
Result<bool> MoveEarlierCopies(const fs::path& source, const fs::path& dest, const fs::path& sorted,
                               const fs::path& target, const std::vector<fs::path>& labels,
                               OutputFolders& folders) {
  // For sorted "deer/a/b.JPG" the label is "deer" and below is "a/b.JPG", so the copy looked for
  // under "fox" is dest/fox/a/b.JPG.
  const fs::path label = *sorted.begin();
  const fs::path below = sorted.lexically_relative(label);
  bool moved = false;
  for (const fs::path& other : labels) {
    if (other == label || !folders.Exists(other / below.parent_path())) continue;
    const fs::path earlier = dest / other / below;
    if (!IsCopyOf(source, earlier)) continue;
    // The rename must not replace: a file already at target may be someone else's. A false result
    // means the place is taken, and the check below decides whether the earlier copy is redundant.
    Result<bool> renamed = os::RenameNoReplace(earlier, target);
    if (!renamed) return std::unexpected(renamed.error());
    if (!*renamed) {
      if (!IsCopyOf(source, target)) continue;  // the place holds another file: both stay
      std::error_code ec;
      fs::remove(earlier, ec);
      if (ec) return Fail("remove " + os::PathText(earlier) + ": " + ec.message());
    }
    moved = true;
  }
  if (moved) {
    if (Result<> r = os::SyncFolder(target.parent_path()); !r) return std::unexpected(r.error());
  }
  return moved;
}

}  // namespace

// Works in three stages: checks that refuse the run as a whole, the copying in parallel, then
// counts and messages. The vectors sorted, is_file, targets, outcomes and moved all share the
// index of items. Only errors of the first stage are returned; afterwards a picture's failure is
// counted and the others go on.
Result<SortCounts> SortIntoFolders(const SortOptions& options, const std::vector<SortItem>& items,
                                   std::FILE* messages, std::FILE* progress) {
  const std::string card_text = os::PathText(options.card);
  const std::string dest_text = os::PathText(options.dest);
  std::error_code ec;
  if (!fs::is_directory(fs::status(options.card, ec))) return Fail(card_text + " is not a folder");
  if (base::LiesInside(options.dest, options.card)) {
    return Fail(InsideCardMessage(options.dest, options.card));
  }
  std::vector<fs::path> sorted;  // relative to dest
  sorted.reserve(items.size());
  std::set<fs::path> label_folders;
  // All paths are worked out before anything is written, so one unusable label refuses the run
  // with the destination untouched.
  for (const SortItem& item : items) {
    Result<fs::path> path = SortedPath(item);
    if (!path) return std::unexpected(path.error());
    label_folders.insert(options.dest / *path->begin());
    sorted.push_back(std::move(*path));
  }
  // Only regular files of the card are pictures to copy, reached through
  // no link that leaves it.
  CardFiles card_files(options.card);
  std::vector<char> is_file(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    std::error_code type_ec;
    const fs::path source = options.card / os::PathFromText(items[i].file);
    // A missing picture fails as the copy finds it.
    is_file[i] = static_cast<char>(!fs::exists(fs::symlink_status(source, type_ec)) ||
                                   os::EntryType(source, type_ec) == fs::file_type::regular);
    if (!is_file[i]) continue;
    if (Result<fs::path> p = card_files.Path(items[i].file); !p) return std::unexpected(p.error());
  }
  // A destination beside the card can still lead into it: the card
  // /media/deer and the folder deer of the destination /media.
  for (const fs::path& folder : label_folders) {
    if (base::LiesInside(folder, options.card))
      return Fail(InsideCardMessage(folder, options.card));
  }
  // Noted before the folder is created, since afterwards there is no telling whether this run made
  // it and may remove it again.
  const bool dest_existed = fs::exists(options.dest, ec);
  fs::create_directories(options.dest, ec);
  if (ec) return Fail("create folder " + dest_text + ": " + ec.message());
  // One probe link before any: across file systems every link would fail.
  for (size_t i = 0; options.link && i < items.size(); ++i) {
    const fs::path source = options.card / os::PathFromText(items[i].file);
    if (!is_file[i]) continue;
    if (Result<> r = CheckHardLink(source, options.dest); !r) {
      // Nothing of a refused run stays behind: the destination it made is empty.
      if (!dest_existed) fs::remove(options.dest, ec);
      return std::unexpected(r.error());
    }
    break;
  }

  std::vector<fs::path> targets;
  targets.reserve(items.size());
  for (const fs::path& p : sorted) targets.push_back(options.dest / p);
  OutputFolders folders(options.dest, options.card);
  const std::vector<fs::path> labels = LabelFoldersIn(options.dest);
  // Starts as a failure, so a picture whose work never ran is counted as failed and not taken for
  // a copy.
  std::vector<Result<CopyOutcome>> outcomes(items.size(), Fail("not run"));
  // Bytes and not vector<bool>, which packs neighbours into shared words: workers write different
  // elements at the same time, and that would be a data race.
  std::vector<char> moved(items.size());
  RunParallel(
      items.size(), options.jobs,
      [&](size_t i) {
        // Leaves the outcome at its starting value; the counting below tests is_file first and so
        // never reads it.
        if (!is_file[i]) return;
        // The label folder and the folders below it must exist before a rename or a copy can put a
        // file there.
        if (Result<> r = folders.Make(sorted[i].parent_path()); !r) {
          outcomes[i] = std::unexpected(r.error());
          return;
        }
        const fs::path source = options.card / os::PathFromText(items[i].file);
        if (labels.size() > 1) {
          Result<bool> m =
              MoveEarlierCopies(source, options.dest, sorted[i], targets[i], labels, folders);
          if (!m) {
            // Stops before the copy, so a picture whose earlier copy could not be dealt with is
            // reported as failed.
            outcomes[i] = std::unexpected(m.error());
            return;
          }
          moved[i] = static_cast<char>(*m);
        }
        // Runs after a move as well: the moved file is then already at the target and the outcome
        // is expected to be a skip, which the counting turns into "moved".
        outcomes[i] = CopyVerified(source, targets[i], options.link);
      },
      options.link ? "linked" : "copied", progress);

  // Counted on one thread after the work is done, so the messages follow the order of items
  // whatever order the workers finished in.
  SortCounts counts;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!is_file[i]) {
      ++counts.not_file;
      std::fprintf(messages, "not a file: %s\n",
                   os::PathText(options.card / os::PathFromText(items[i].file)).c_str());
      continue;
    }
    if (!outcomes[i]) {
      ++counts.failed;
      std::fprintf(messages, "failed: %s\n", PrintableName(outcomes[i].error().message).c_str());
      continue;
    }
    switch (*outcomes[i]) {
      case CopyOutcome::kCopied:
        ++counts.copied;
        break;
      case CopyOutcome::kSkipped:
        // A skip means the target already held the picture; when this run put it there by moving
        // an earlier copy, it counts as moved and not as skipped.
        ++(moved[i] ? counts.moved : counts.skipped);
        break;
      case CopyOutcome::kDifferent:
        ++counts.different;
        std::fprintf(
            messages, "different: %s is another file; %s not %s\n",
            PrintableName(os::PathText(targets[i])).c_str(),
            PrintableName(os::PathText(options.card / os::PathFromText(items[i].file))).c_str(),
            options.link ? "linked" : "copied");
        break;
    }
  }
  return counts;
}

namespace {

// Turns the command line into SortOptions and the table's rows into SortItems, and leaves the
// sorting to SortIntoFolders. The flags write straight into the fields, so Run depends on Register
// and the parsing having come first, and on Unusable having found nothing to refuse.
class FoldersRun : public CommandRun {
 public:
  explicit FoldersRun(const Environment& env) : env_(env), jobs_(os::ProcessorCount()) {}

  void Register(cli::FlagSet& flags) override {
    flags_.Register(flags, env_, true);
    flags.String("card", &card_, "the folder the run read, which the table's paths start from");
    flags.String("to", &dest_,
                 "the folder to sort into, a folder per label (never inside the card)");
    flags.Bool("animals", &animals_,
               "copy only the pictures labelled as an animal (no empty/, no unreadable/)");
    flags.Bool("link", &link_, "hard links instead of copies (the card's file system only)");
    flags.Int("j", &jobs_, "pictures copied at once");
  }

  std::string Unusable(const std::set<std::string>& given) const override {
    // Both tests are needed: the flag may be absent, or given with an empty value.
    if (!given.contains("card") || card_.empty()) return "flag -card is required";
    if (!given.contains("to") || dest_.empty()) return "flag -to is required";
    if (jobs_ < 1) return "-j must be at least 1";
    return "";
  }

  Result<> Run(const std::set<std::string>& given, std::span<const std::string> args) override {
    Result<LoadedTables> loaded = LoadTables(flags_, given, args);
    if (!loaded) return std::unexpected(loaded.error());
    std::vector<SortItem> items;
    for (const results::RunTableRow& row : loaded->tables[0].table.rows) {
      // The model's first class is the one that is not an animal. A row with an error is no animal
      // either, whatever its label says, so -animals leaves out both kinds.
      const bool animal = row.result.error.empty() && row.result.label != loaded->model.classes[0];
      if (animals_ && !animal) continue;
      items.push_back({row.file, row.result.label, row.result.error});
    }
    const SortOptions options{os::PathFromText(card_), os::PathFromText(dest_), link_,
                              static_cast<int>(jobs_)};
    Result<SortCounts> counts =
        SortIntoFolders(options, items, stderr, os::StderrIsTerminal() ? stderr : nullptr);
    if (!counts) return std::unexpected(counts.error());
    *env_.out << CountsText(*counts, link_) << "\n";
    // The counts are printed before this, so they appear for a failed run too. Pictures that are
    // different or not a file don't make the run fail.
    if (counts->failed > 0) {
      return Fail(std::to_string(counts->failed) + " of " + std::to_string(items.size()) +
                  " pictures failed");
    }
    return {};
  }

 private:
  Environment env_;
  TableFlags flags_;
  std::string card_, dest_;
  bool link_ = false;
  bool animals_ = false;
  // Set to the processor count by the constructor, and replaced by -j.
  int64_t jobs_;
};

}  // namespace

std::unique_ptr<CommandRun> NewFolders(const Environment& env) {
  return std::make_unique<FoldersRun>(env);
}

}  // namespace velt::exporter
