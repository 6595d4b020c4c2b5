// The pictures velt-tune measures on: a sample of a card's JPEGs, read in
// place and never written, or camera-like pictures it makes in a temporary
// folder of its own and removes again. Not thread-safe; Files() may be read
// from any task.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"

namespace velt::tune {

class Pictures {
 public:
  // At most `most` of the card's JPEGs, spread evenly over velt's listing of
  // them. Errors as velt's input checks: "CARD is not a folder", "no .jpg
  // files under CARD".
  static Result<Pictures> FromCard(const std::string& card, size_t most);

  // `count` camera-like JPEGs of width x height (4:2:0, quality 90, with an
  // EXIF capture time) in a new folder under the system's temporary folder,
  // which goes when the Pictures does.
  static Result<Pictures> Generated(int width, int height, int count);

  const std::vector<std::string>& Files() const { return files_; }

  Pictures(Pictures&& other) noexcept;
  Pictures& operator=(Pictures&& other) noexcept;
  Pictures(const Pictures&) = delete;
  Pictures& operator=(const Pictures&) = delete;
  ~Pictures();

 private:
  Pictures() = default;
  void RemoveScratch();

  std::vector<std::string> files_;
  std::filesystem::path scratch_;  // the folder made for generated pictures; empty for a card
};

}  // namespace velt::tune
