// The classification pipeline: reader tasks decode images into frames, session
// tasks batch the frames through the model and label them, and the results
// are stored by image index.
//
// ClassifyAll and RunTasks run on the calling task and start and join every
// other task; nothing they start outlives them.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/channel.h"
#include "base/elapsed.h"
#include "base/error.h"
#include "engine/engine.h"
#include "model/frame_layout.h"
#include "model/model_io.h"
#include "results/image_result.h"
#include "classify/settings.h"

namespace velt::classify {

// The work item from a reader task to a session task. A video clip is
// several: one per sampled frame (clip_frame its number, with planes), then
// a closing one without planes (clip_parts the sampled frames sent before
// it, result the clip's result but for its probabilities and label).
struct Frame {
  int64_t index = 0;            // the image's index in the image list
  std::vector<uint8_t> planes;  // red plane then green plane; empty when reading or decoding failed
  results::ImageResult result;  // the image's result as far as known
  int64_t clip_frame = -1;      // a clip's sampled frame: its number in the clip
  double clip_time = 0;         // a clip's sampled frame: seconds from the clip's first frame
  int64_t clip_parts = -1;      // a clip's closing frame: how many sampled frames came before
  int64_t box = -1;             // a chain's crop: the index of its box in the picture's boxes
};

// The bytes of image i, read again (a chain's crops come from them).
using Reread = std::function<Result<std::string>(int64_t)>;

// Sends one frame on to the session tasks (waiting while their queue is full).
using FrameSender = std::function<void(Frame)>;

// A thread-safe store of free frame buffers. Take gives a free buffer, or a
// new zero-filled one of frame_bytes (model::kFrameBytes unless told) when
// none is free. It holds at most as many buffers as were alive at once: in a
// run, readers + 2 x batch (the frame queue) + sessions x batch (frames
// waiting for their batch), each of the model's frame size (19.7 MB for a
// float32 frame of 1280 x 1280 x 3).
class BufferPool {
 public:
  explicit BufferPool(size_t frame_bytes = model::kFrameBytes) : frame_bytes_(frame_bytes) {}
  std::vector<uint8_t> Take();
  void Give(std::vector<uint8_t> buffer);

 private:
  const size_t frame_bytes_;
  std::mutex mu_;
  std::vector<std::vector<uint8_t>> free_;  // Guarded by mu_.
};

// The error of an image that a stopped pipeline never handed out.
inline constexpr std::string_view kInterruptedError = "interrupted";

// The pipeline: its settings and the tasks that classify an image list.
struct Pipeline {
  PipelineSettings settings;
  // Asked before each image is handed out, from the feeder task; once it
  // says true, no further image is handed out and those handed out finish.
  // Empty: the pipeline hands out every image.
  std::function<bool()> stop = nullptr;

  // One result per image, in image-list order, or the first model error in
  // session-task order; an image never handed out (see stop) has the error
  // kInterruptedError and nothing else. The progress line goes to progress,
  // its rate that of the time since says has passed.
  Result<std::vector<results::ImageResult>> ClassifyAll(engine::Model& model,
                                                        const std::vector<std::string>& files,
                                                        const base::Stopwatch& since,
                                                        std::FILE* progress = stderr) const;

  // The tasks of ClassifyAll without its results and progress line: a feeder
  // hands out the indexes 0 to total - 1 in ascending order (until stop says
  // true), reader tasks call read(i, send), which sends the frames of image i
  // to the frame queue, and session tasks consume it with pool and store.
  // Returns the first model error in session-task order. For a chain
  // (model.classifier), the detector's frames go through a ChainStage
  // (classify/chain_stage.h) that reads the pictures again with reread, and
  // store gets them from there; its classifier's errors come after the
  // detector's.
  Result<> RunTasks(engine::Model& model, int64_t total, BufferPool& pool,
                    const std::function<void(int64_t, const FrameSender&)>& read,
                    const std::function<void(Frame)>& store, const Reread& reread = nullptr) const;

  // RunTasks for one frame per image: the readers send read(i).
  Result<> RunTasks(engine::Model& model, int64_t total, BufferPool& pool,
                    const std::function<Frame(int64_t)>& read,
                    const std::function<void(Frame)>& store, const Reread& reread = nullptr) const;

  // The body of one session task: batches the frames of the queue through
  // the model until the queue is closed and drained, calling store once per
  // frame. Returns this task's first model error; after it, frames are
  // still drained and stored, without predictions.
  Result<> Consume(engine::Model& model, base::Channel<Frame>& frames, BufferPool& pool,
                   const std::function<void(Frame)>& store) const;
};

// Reads, dates and decodes one image into a frame with a pooled buffer: the
// red and green frame, or the frame that `input` describes (prep::MakeFrame;
// the pool's buffers must be of its size). Never fails as a whole: a
// failure is the message in the result's error.
Frame LoadFrame(const std::string& path, int64_t i, BufferPool& pool,
                const model::ModelInput* input = nullptr);

// Opens the video clip at path, samples rate frames a second of it
// (video::Clip, decoded on threads decoder threads) and sends each sampled
// frame, prepared as LoadFrame prepares a picture of its size (the frame
// input describes, or the crop box's), in a pooled buffer, then
// the closing frame: its result has the clip's size, its creation time as
// the capture time, and result.clip; an error opening or decoding the clip
// is the closing frame's error. A clip sampled under the cap on frames per
// clip has the note kCappedNote. Never fails as a whole.
// The note of a clip too long to be sampled at the asked rate within the
// cap on frames per clip (video::kMaxFramesPerClip), which was sampled
// evenly over its length instead.
inline constexpr std::string_view kCappedNote =
    "sampled evenly: at most 1000 frames a clip";

void LoadClip(const std::string& path, int64_t i, BufferPool& pool, const model::ModelInput* input,
              double rate, int threads, const FrameSender& send);

// Takes the probabilities of one sampled frame of a clip into the clip's:
// the smallest probs[0] (so 1 - the largest p_animal) and the largest of
// every other class; the best frame is the one of the largest p_animal, the
// lower frame number among equals. NaN values change nothing.
void MergeClipFrame(const std::vector<float>& probs, int64_t frame, std::vector<float>& merged,
                    int64_t& best_frame);

// The first error among the session tasks' results, in task order.
Result<> FirstError(const std::vector<Result<>>& results);

// The text of the progress line after n of total results, elapsed ns since the
// start: "\r%d/%d  %.1f img/s  %s left   ".
std::string ProgressLine(int64_t n, int64_t total, int64_t elapsed_ns);

}  // namespace velt::classify
