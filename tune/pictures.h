// The pictures velt-tune measures on: a sample of a card's JPEGs, read in
// place and never written, or camera-like pictures it makes in a temporary
// folder of its own and removes again. Not thread-safe; Files() may be read
// from any task.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"

namespace velt::tune {

// The fewest readable pictures of a card that velt-tune measures on.
inline constexpr size_t kMinReadable = 8;

// The most video clips of a card that velt-tune measures on.
inline constexpr size_t kClipSample = 4;

class Pictures {
 public:
  // At most `most` of the card's readable JPEGs, spread evenly over velt's
  // listing of them: the listing is cut into `most` even runs, and each
  // gives its first picture that a reader of velt's can read. Each picture
  // that cannot be read is skipped with the line "velt-tune: skipping FILE:
  // MESSAGE" on messages and counted in Skipped(). Errors as velt's input
  // checks: "CARD is not a folder", "no .jpg files under CARD"; and, when
  // fewer than kMinReadable readable pictures remain (or, on a card of fewer
  // pictures, not all of them), "only R readable pictures under CARD (S
  // unreadable skipped): at least N are needed". A card that holds video
  // clips also gives at most kClipSample of them, chosen alike among those
  // velt -video reads (a clip that cannot be read is skipped with the same
  // line, counted in SkippedClips()).
  static Result<Pictures> FromCard(const std::string& card, size_t most,
                                   std::FILE* messages = stderr);

  // `count` camera-like JPEGs of width x height (4:2:0, quality 90, with an
  // EXIF capture time) in a new folder under the system's temporary folder,
  // which goes when the Pictures does. made, when given, is told the
  // folder as soon as it exists, before any picture is made.
  static Result<Pictures> Generated(
      int width, int height, int count,
      const std::function<void(const std::filesystem::path&)>& made = {});

  const std::vector<std::string>& Files() const { return files_; }
  // How many unreadable pictures of a card were passed over.
  size_t Skipped() const { return skipped_; }
  // The sample of the card's video clips; empty for a card without any.
  const std::vector<std::string>& Clips() const { return clips_; }
  // How many video clips the card holds, readable or not, and how many of
  // the sample's were passed over as unreadable.
  size_t CardClips() const { return card_clips_; }
  size_t SkippedClips() const { return skipped_clips_; }
  // The clips among the card's files: CardClips() / (pictures + clips).
  double ClipShare() const { return clip_share_; }

  Pictures(Pictures&& other) noexcept;
  Pictures& operator=(Pictures&& other) noexcept;
  Pictures(const Pictures&) = delete;
  Pictures& operator=(const Pictures&) = delete;
  ~Pictures();

 private:
  Pictures() = default;
  void RemoveScratch();

  std::vector<std::string> files_;
  size_t skipped_ = 0;
  std::vector<std::string> clips_;
  size_t card_clips_ = 0, skipped_clips_ = 0;
  double clip_share_ = 0;
  std::filesystem::path scratch_;  // the folder made for generated pictures; empty for a card
};

}  // namespace velt::tune
