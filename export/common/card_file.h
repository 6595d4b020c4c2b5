// The one rule by which every command joins a table's file cell to the
// card it names: a relative path that stays inside the card, by its text
// and by the identity of the folder it reaches. A CardFiles belongs to one
// task at a time (it remembers the folders it has checked).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "base/error.h"

namespace velt::exporter {

// The cell as a path relative to the card, by its text alone: not empty,
// no root, no "." or ".." element and no empty one. Error: "file F: not a
// path inside the card".
Result<std::filesystem::path> CardRelativePath(std::string_view cell);

// The files of one card.
class CardFiles {
 public:
  explicit CardFiles(std::filesystem::path card) : card_(std::move(card)) {}

  // card / CardRelativePath(cell), when the folder that holds it, and the
  // file itself where it is a link, lie inside the card by identity
  // (base::LiesInside: a link on the card that leads out of it is never
  // followed). Errors: CardRelativePath's; "file
  // F: leads out of the card CARD through a link".
  Result<std::filesystem::path> Path(std::string_view cell);

  const std::filesystem::path& card() const { return card_; }

 private:
  std::filesystem::path card_;
  std::map<std::filesystem::path, bool> inside_;  // by folder relative to the card
};

}  // namespace velt::exporter
