// A card's sample, or made pictures in a scratch folder.
#include "tune/pictures.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "base/os.h"
#include "measure/cards.h"
#include "tune/velt_calls.h"

namespace velt::tune {
namespace fs = std::filesystem;

Result<Pictures> Pictures::FromCard(const std::string& card, size_t most, std::FILE* messages) {
  Result<CardFiles> media = CardMedia(card);
  if (!media) return std::unexpected(media.error());
  const std::vector<std::string>* all = &media->pictures;
  Pictures p;
  const size_t total = all->size();
  const size_t n = std::min(most, total);
  for (size_t k = 0; k < n; ++k) {
    // Neighbouring runs share their bounds, so they cover the listing without gap or overlap: 10
    // pictures in 4 runs give 0-1, 2-4, 5-6 and 7-9. As n is at most total, no run is empty.
    for (size_t i = k * total / n; i < (k + 1) * total / n; ++i) {
      Result<std::vector<uint8_t>> frame = ReadyFrame((*all)[i]);
      // The decoded frame only proves the file readable and is dropped. A run without a readable
      // picture adds nothing, so fewer than n files can result.
      if (frame) {
        p.files_.push_back((*all)[i]);
        break;
      }
      const std::string line = "velt-tune: skipping " + frame.error().message + "\n";
      std::fwrite(line.data(), 1, line.size(), messages);
      ++p.skipped_;
    }
  }
  // A card of 5 pictures needs all 5, one of 100 needs kMinReadable.
  const size_t needed = std::min(kMinReadable, total);
  if (p.files_.size() < needed) {
    return Fail("only " + std::to_string(p.files_.size()) + " readable pictures under " + card +
                " (" + std::to_string(p.skipped_) + " unreadable skipped): at least " +
                std::to_string(needed) + " are needed");
  }
  // The clips alike, each tried as velt -video reads it.
  const std::vector<std::string>& clips = media->clips;
  p.card_clips_ = clips.size();
  // Taken over the whole card, not the sample: 20 clips beside 60 pictures give 0.25.
  p.clip_share_ = static_cast<double>(clips.size()) /
                  static_cast<double>(clips.size() + media->pictures.size());
  const size_t c = std::min(kClipSample, clips.size());
  // Unlike the pictures, clips have no least number: when none can be read, clips_ stays empty and
  // the call still succeeds, while card_clips_ keeps the full count.
  for (size_t k = 0; k < c; ++k) {
    for (size_t i = k * clips.size() / c; i < (k + 1) * clips.size() / c; ++i) {
      Result<int64_t> read = ReadClip(clips[i], os::ProcessorCount());
      if (read) {
        p.clips_.push_back(clips[i]);
        break;
      }
      const std::string line = "velt-tune: skipping " + read.error().message + "\n";
      std::fwrite(line.data(), 1, line.size(), messages);
      ++p.skipped_clips_;
    }
  }
  return p;
}

Result<Pictures> Pictures::Generated(int width, int height, int count,
                                     const std::function<void(const fs::path&)>& made) {
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) return Fail("temporary folder: " + ec.message());
  Pictures p;
  std::random_device random;
  // A name already taken makes create_directory return false without an error, and another is
  // drawn, up to 21 in all; a real error ends the search at once. Only a folder created here
  // becomes scratch_, so the later removal cannot hit one that existed before.
  for (int attempt = 0; p.scratch_.empty(); ++attempt) {
    const fs::path folder = temp / ("velt-tune-" + std::to_string(random() % 1000000000));
    if (fs::create_directory(folder, ec)) {
      // From here p owns the folder, so a failure below removes it when p is destroyed.
      p.scratch_ = folder;
    } else if (ec || attempt == 20) {
      return Fail("create " + os::PathText(folder) + ": " +
                  (ec ? ec.message() : std::string("exists")));
    }
  }
  if (made) made(p.scratch_);
  Result<std::vector<std::string>> files =
      measure::CachedPictures(p.scratch_, {width, height}, count, nullptr);
  if (!files) return std::unexpected(files.error());
  p.files_ = std::move(*files);
  return p;
}

// The exchange leaves the other's scratch_ empty, so its destructor does not remove the folder
// that now belongs to this object.
Pictures::Pictures(Pictures&& other) noexcept
    : files_(std::move(other.files_)), skipped_(other.skipped_), clips_(std::move(other.clips_)),
      card_clips_(other.card_clips_), skipped_clips_(other.skipped_clips_),
      clip_share_(other.clip_share_), scratch_(std::exchange(other.scratch_, {})) {}

Pictures& Pictures::operator=(Pictures&& other) noexcept {
  // Without this test, a self-assignment would delete the folder still in use. The old folder has
  // to go before scratch_ is overwritten, as its path is lost then.
  if (this != &other) {
    RemoveScratch();
    files_ = std::move(other.files_);
    skipped_ = other.skipped_;
    clips_ = std::move(other.clips_);
    card_clips_ = other.card_clips_;
    skipped_clips_ = other.skipped_clips_;
    clip_share_ = other.clip_share_;
    scratch_ = std::exchange(other.scratch_, {});
  }
  return *this;
}

Pictures::~Pictures() { RemoveScratch(); }

// Runs from the destructor and the noexcept assignment, so a failed removal goes to an error code
// instead of an exception. Clearing the path makes a second call do nothing.
void Pictures::RemoveScratch() {
  if (scratch_.empty()) return;
  std::error_code ec;
  fs::remove_all(scratch_, ec);  // what cannot be removed stays in the temporary folder
  scratch_.clear();
}

}  // namespace velt::tune
