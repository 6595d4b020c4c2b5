// Folders made below an output folder.
#include "export/common/output_folders.h"

#include <system_error>

#include "base/file_identity.h"
#include "base/os.h"

namespace velt::exporter {

namespace fs = std::filesystem;

std::string InsideCardMessage(const fs::path& folder, const fs::path& card) {
  return "the folder " + os::PathText(folder) + " is inside the card " + os::PathText(card) +
         ": choose one elsewhere";
}

Result<> OutputFolders::Make(const fs::path& relative) {
  // Walks down from the root: for "a/b" it handles root/a and then root/a/b, so a parent is made
  // and checked before anything is made in it. The root itself is not checked here.
  fs::path folder = root_;
  for (const fs::path& element : relative) {
    folder /= element;
    {
      // The lock covers just the lookup, not the file system calls. Two threads may therefore
      // check the same folder at once, which does no harm: creating a folder that is already there
      // is not an error.
      std::lock_guard lock(mutex_);
      if (checked_.contains(folder)) continue;
    }
    std::error_code ec;
    // (On Windows EntryType tells nothing of a name that is not there.)
    const bool there = fs::exists(fs::symlink_status(folder, ec));
    fs::file_type type = there ? os::EntryType(folder, ec) : fs::file_type::not_found;
    if (type == fs::file_type::not_found) {
      fs::create_directory(folder, ec);
      if (ec) return Fail("create folder " + os::PathText(folder) + ": " + ec.message());
      // Read again because another thread or program may have put something at the name meanwhile,
      // even a link to a folder.
      type = os::EntryType(folder, ec);
    }
    if (type == fs::file_type::symlink) {
      return Fail(os::PathText(folder) +
                  " is a link: links inside the output folder are not followed");
    }
    if (type != fs::file_type::directory) return Fail(os::PathText(folder) + " is not a folder");
    if (base::LiesInside(folder, card_)) return Fail(InsideCardMessage(folder, card_));
    std::lock_guard lock(mutex_);
    // Reached after all checks have passed, so a folder that failed is looked at afresh next time.
    checked_.insert(folder);
  }
  return {};
}

bool OutputFolders::Exists(const fs::path& relative) {
  fs::path folder = root_;
  for (const fs::path& element : relative) {
    folder /= element;
    {
      std::lock_guard lock(mutex_);
      if (checked_.contains(folder)) continue;
    }
    std::error_code ec;
    // Makes the same tests as Make and shares checked_ with it, so either one skips what the other
    // has found good.
    if (!fs::exists(fs::symlink_status(folder, ec)) ||
        os::EntryType(folder, ec) != fs::file_type::directory || base::LiesInside(folder, card_)) {
      return false;
    }
    std::lock_guard lock(mutex_);
    checked_.insert(folder);
  }
  return true;
}

}  // namespace velt::exporter
