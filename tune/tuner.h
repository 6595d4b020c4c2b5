// velt-tune's search: the image stage alone, the model alone, the ranking
// of the settings by the slower side, and the best few of them and velt's
// defaults measured through velt's pipeline, in two alternating rounds. Runs on the calling task;
// loads and closes the model several times, so no other Model may be open.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "base/error.h"
#include "tune/settings_space.h"
#include "tune/velt_calls.h"

namespace velt::tune {

struct TuneRequest {
  Target target;
  int cores = 1;                  // the processors the run may use
  double seconds = 30;            // about how long the measurements take in all
  size_t confirm = 4;             // how many of the best-ranked settings run through the pipeline
  std::FILE* progress = nullptr;  // a line per phase; nullptr: none
  // A card's video clips to measure on besides the pictures (velt -video's
  // reading of them), and their share among the card's files.
  std::vector<std::string> clips;
  double clip_share = 0;
};

struct Measured {
  Settings settings;
  double rate = 0;  // images per second through the pipeline (the mean of its runs)
};

struct Pick {
  Measured best;                   // the fastest of those measured through the pipeline
  Measured defaults;               // velt's defaults on these cores
  std::vector<Measured> pipeline;  // every setting run through the pipeline, best-ranked first
};

// Measures on pictures (at least one) and returns the fastest settings
// found within request.cores. With request.clips, the clip stage is
// measured too, and the settings are ranked and run on a mix of pictures
// and clips in the card's proportion, their rates counting each clip as
// one image, as velt's progress line does. Errors, before any measurement: the first
// picture's reader message, the engine's Load or Run message; later the
// same of any measurement.
Result<Pick> Tune(const TuneRequest& request, const std::vector<std::string>& pictures);

}  // namespace velt::tune
