// The result of one image: what a run learned of it, and what the tables
// hold of it. A plain value.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/capture_time.h"
#include "model/detections.h"

namespace velt::results {

// What the result of a video clip holds besides a picture's: its length and
// rate, and which frames were sampled. The clip's probabilities are the
// maximum of each animal class over the sampled frames (probs[0] is 1 - the
// largest p_animal), so the label follows by the picture's rule.
struct ClipResult {
  double duration = 0;          // seconds; 0 when the container gives none
  double frame_rate = 0;        // average frames a second; 0 when unknown
  std::vector<int64_t> frames;  // the sampled frames' numbers, ascending
  // Each sampled frame's p_animal (1 - its probs[0]), in the order of
  // frames; empty when the frames were not classified.
  std::vector<float> frame_p_animal;
  int64_t best_frame = -1;      // the sampled frame of the largest p_animal (the first of equals)
  bool capped = false;          // sampled evenly under the cap on frames per clip
  int64_t damaged = 0;          // packets or frames the decoder refused or flagged
};

// One classified sampled frame of a clip: its number, its time in the clip
// (seconds from the clip's first frame, by presentation time) and its
// probabilities (one per class, probs[0] = 1 - p_animal).
struct ClipFrameResult {
  int64_t number = 0;
  double time = 0;
  std::vector<float> probs;
};

struct ImageResult {
  CaptureTime time{};     // meaningful only when has_time
  bool has_time = false;  // the image has a capture time
  // One per class, probs[0] = 1 - p_animal; absent when not classified.
  std::optional<std::vector<float>> probs;
  std::string label;  // "empty" or a class; empty when not classified
  int64_t width = 0;  // decoded picture size; 0 when reading or decoding failed
  int64_t height = 0;
  std::string error;  // read or decode error; empty when the image was read
  // What a reader of a classified image's row should know of its result
  // (a clip sampled under the cap); written in the error cell, which is
  // otherwise empty for such a row. Empty for most results.
  std::string note;
  // A detector's boxes, most confident first; empty for a classifier.
  std::vector<model::Detection> boxes;
  std::optional<ClipResult> clip;  // present for a video clip
  // A video clip's sampled frames, in the order of clip->frames, when every
  // one was classified; empty otherwise and for a picture.
  std::vector<ClipFrameResult> clip_frames;
};

}  // namespace velt::results
