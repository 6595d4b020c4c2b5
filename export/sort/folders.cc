// Sorting a card's pictures into label folders.
#include "export/sort/folders.h"

#include <iterator>
#include <set>
#include <system_error>

#include "base/file_identity.h"
#include "base/os.h"
#include "export/common/parallel_work.h"
#include "export/common/tables.h"
#include "export/sort/verified_copy.h"

namespace velt::exporter {

namespace fs = std::filesystem;

Result<fs::path> SortedPath(const SortItem& item) {
  const std::string folder = !item.error.empty() ? "unreadable" : item.label;
  const fs::path label = os::PathFromText(folder);
  if (folder.empty() || folder == "." || folder == ".." || label.has_root_path() ||
      std::distance(label.begin(), label.end()) != 1) {
    return Fail("label " + folder + ": not a folder name");
  }
  const fs::path file = os::PathFromText(item.file);
  bool inside = !item.file.empty() && !file.has_root_path();
  for (const fs::path& element : file) {
    if (element == ".." || element == "." || element.empty()) inside = false;
  }
  if (!inside) return Fail("file " + item.file + ": not a path inside the card");
  return label / file;
}

std::string CountsText(const SortCounts& c, bool link) {
  return std::to_string(c.copied) + (link ? " linked, " : " copied, ") + std::to_string(c.skipped) +
         " skipped, " + std::to_string(c.different) + " different, " + std::to_string(c.failed) +
         " failed";
}

Result<SortCounts> SortIntoFolders(const SortOptions& options, const std::vector<SortItem>& items,
                                   std::FILE* messages, std::FILE* progress) {
  const std::string card_text = os::PathText(options.card);
  const std::string dest_text = os::PathText(options.dest);
  std::error_code ec;
  if (!fs::is_directory(fs::status(options.card, ec))) return Fail(card_text + " is not a folder");
  if (base::LiesInside(options.dest, options.card)) {
    return Fail("the folder " + dest_text + " is inside the card " + card_text + ": choose one elsewhere");
  }
  std::vector<fs::path> targets;
  targets.reserve(items.size());
  std::set<fs::path> label_folders;
  for (const SortItem& item : items) {
    Result<fs::path> path = SortedPath(item);
    if (!path) return std::unexpected(path.error());
    targets.push_back(options.dest / *path);
    label_folders.insert(options.dest / *path->begin());
  }
  // A destination beside the card can still lead into it: the card
  // /media/deer and the folder deer of the destination /media.
  for (const fs::path& folder : label_folders) {
    if (base::LiesInside(folder, options.card)) {
      return Fail("the folder " + os::PathText(folder) + " is inside the card " + card_text +
                  ": choose one elsewhere");
    }
  }
  const bool dest_existed = fs::exists(options.dest, ec);
  fs::create_directories(options.dest, ec);
  if (ec) return Fail("create folder " + dest_text + ": " + ec.message());
  // One probe link before any: across file systems every link would fail.
  for (size_t i = 0; options.link && i < items.size(); ++i) {
    const fs::path source = options.card / os::PathFromText(items[i].file);
    if (!fs::is_regular_file(fs::status(source, ec))) continue;  // that one fails on its own
    if (Result<> r = CheckHardLink(source, options.dest); !r) {
      // Nothing of a refused run stays behind: the destination it made is empty.
      if (!dest_existed) fs::remove(options.dest, ec);
      return std::unexpected(r.error());
    }
    break;
  }

  std::vector<Result<CopyOutcome>> outcomes(items.size(), Fail("not run"));
  RunParallel(
      items.size(), options.jobs,
      [&](size_t i) {
        outcomes[i] = CopyVerified(options.card / os::PathFromText(items[i].file), targets[i], options.link);
      },
      options.link ? "linked" : "copied", progress);

  SortCounts counts;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!outcomes[i]) {
      ++counts.failed;
      std::fprintf(messages, "failed: %s\n", outcomes[i].error().message.c_str());
      continue;
    }
    switch (*outcomes[i]) {
      case CopyOutcome::kCopied: ++counts.copied; break;
      case CopyOutcome::kSkipped: ++counts.skipped; break;
      case CopyOutcome::kDifferent:
        ++counts.different;
        std::fprintf(messages, "different: %s is another file; %s not %s\n",
                     os::PathText(targets[i]).c_str(),
                     os::PathText(options.card / os::PathFromText(items[i].file)).c_str(),
                     options.link ? "linked" : "copied");
        break;
    }
  }
  return counts;
}

namespace {

class FoldersRun : public CommandRun {
 public:
  explicit FoldersRun(const Environment& env) : env_(env), jobs_(os::ProcessorCount()) {}

  void Register(cli::FlagSet& flags) override {
    flags_.Register(flags, env_, true);
    flags.String("card", &card_, "the folder the run read, which the table's paths start from");
    flags.String("to", &dest_, "the folder to sort into, a folder per label (never inside the card)");
    flags.Bool("link", &link_, "hard links instead of copies (the card's file system only)");
    flags.Int("j", &jobs_, "pictures copied at once");
  }

  std::string Unusable(const std::set<std::string>& given) const override {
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
      items.push_back({row.file, row.result.label, row.result.error});
    }
    const SortOptions options{os::PathFromText(card_), os::PathFromText(dest_), link_,
                              static_cast<int>(jobs_)};
    Result<SortCounts> counts =
        SortIntoFolders(options, items, stderr, os::StderrIsTerminal() ? stderr : nullptr);
    if (!counts) return std::unexpected(counts.error());
    *env_.out << CountsText(*counts, link_) << "\n";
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
  int64_t jobs_;
};

}  // namespace

std::unique_ptr<CommandRun> NewFolders(const Environment& env) {
  return std::make_unique<FoldersRun>(env);
}

}  // namespace velt::exporter
