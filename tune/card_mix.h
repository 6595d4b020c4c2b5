// A card of pictures and video clips: how the rates measured on each kind
// of file become rates per file of the card, and the mixed list of files
// the pipeline is measured on. A clip costs the readers its decoding and
// the model one run per sampled frame. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tune/model_stage.h"
#include "tune/rate_curve.h"

namespace velt::tune {

struct CardMix {
  double clip_share = 0;       // the clips among the card's files, 0 to 1
  double frames_per_clip = 1;  // sampled frames of a clip, on average
};

// Files a second by readers, for each count of counts: the time of a file
// is that of a picture (1 / pictures.At(j)) or of a clip (1 / clips.At(j))
// in the card's proportion. A count whose rate is 0 on either curve that
// the mix needs gets 0.
RateCurve MixedReaderRates(const RateCurve& pictures, const RateCurve& clips, const CardMix& mix,
                           const std::vector<int64_t>& counts);

// The model's frames a second as files a second: divided by the frames of
// an average file, 1 - share + share x frames_per_clip.
ModelRates PerFile(const ModelRates& model, const CardMix& mix);

// A list of about `length` files (at least one of each kind that the mix
// holds) in which clips come spread evenly in the card's proportion, the
// pictures and the clips each taken in turn.
// REQUIRES: pictures is not empty; clips is not empty when clip_share > 0.
std::vector<std::string> MixedFiles(const std::vector<std::string>& pictures,
                                    const std::vector<std::string>& clips, double clip_share,
                                    size_t length);

}  // namespace velt::tune
