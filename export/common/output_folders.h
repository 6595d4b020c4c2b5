// The folders a command makes below its output folder: made or entered one
// element at a time without following a link, and each checked by identity
// not to lie in the card, so that what it writes stays under the output
// folder. Safe to call from several threads at once.
#pragma once

#include <filesystem>
#include <mutex>
#include <set>

#include "base/error.h"

namespace velt::exporter {

// "the folder F is inside the card C: choose one elsewhere".
std::string InsideCardMessage(const std::filesystem::path& folder,
                              const std::filesystem::path& card);

class OutputFolders {
 public:
  // root: the output folder (it exists); card: the folder never written.
  OutputFolders(std::filesystem::path root, std::filesystem::path card)
      : root_(std::move(root)), card_(std::move(card)) {}

  // Makes root / relative and the folders on the way to it (relative holds
  // no ".." element). Errors: InsideCardMessage; "F is a link: links inside
  // the output folder are not followed"; "F is not a folder"; "create
  // folder F: reason".
  Result<> Make(const std::filesystem::path& relative);

  // Whether root / relative and every folder on the way to it is there as
  // a folder Make would enter (no link, not in the card); makes nothing.
  bool Exists(const std::filesystem::path& relative);

 private:
  const std::filesystem::path root_, card_;
  std::mutex mutex_;
  std::set<std::filesystem::path> checked_;
};

}  // namespace velt::exporter
