// The classification pipeline. One feeder task hands out image indexes, reader
// tasks turn them into frames, session tasks batch frames through the model;
// one lock guards the result list, the stored-result count and the progress line.
#include "classify/pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>

#include "base/elapsed.h"
#include "base/os.h"
#include "base/thread_group.h"
#include "model/detections.h"
#include "model/placement.h"
#include "prep/model_frame.h"
#include "prep/prep.h"
#include "results/label.h"
#include "results/time_format.h"
#include "prep/exif.h"
#include "video/clip.h"
#include "video/sampling.h"
#include "base/clip_name.h"
#include "classify/chain_stage.h"

namespace velt::classify {
namespace {

using model::kFrameBytes;

// Counts of 0 or below become 1, as FrameMemory and ThreadCount count them. Without a reader or a
// session task nothing would empty the queues.
int64_t AtLeastOne(int64_t v) { return std::max<int64_t>(v, 1); }

// Changing the cap stops the build here, so that the note's text is changed with it.
static_assert(video::kMaxFramesPerClip == 1000, "kCappedNote names the cap");

}  // namespace

// Makes a new buffer when none is free instead of waiting for one. The allocation happens outside
// the lock, so it does not hold up other tasks. A reused buffer still holds its last frame's
// bytes, so the taker must overwrite all of it.
std::vector<uint8_t> BufferPool::Take() {
  {
    std::lock_guard lock(mu_);
    if (!free_.empty()) {
      std::vector<uint8_t> b = std::move(free_.back());
      free_.pop_back();
      return b;
    }
  }
  return std::vector<uint8_t>(frame_bytes_);
}

// The size is not checked: give back only a buffer that came from Take and still has its full
// length, because the next Take hands it out as it is.
void BufferPool::Give(std::vector<uint8_t> buffer) {
  std::lock_guard lock(mu_);
  free_.push_back(std::move(buffer));
}

// Reports failure inside the frame, not to the caller: the error text is set and planes stays
// empty, which is how Consume knows not to run it. A null input selects the red and green frame,
// otherwise the described input is built; the pool's buffers must have the matching size.
Frame LoadFrame(const std::string& path, int64_t i, BufferPool& pool,
                const model::ModelInput* input) {
  Frame f;
  f.index = i;
  Result<std::string> data = os::ReadFile(os::PathFromText(path), prep::kMaxFileBytes);
  if (!data) {
    f.result.error = data.error().message;
    return f;
  }
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data->data()), data->size());
  // The time comes first, so an image that fails to decode keeps it.
  if (std::optional<CaptureTime> t = prep::ExifTime(bytes)) {
    f.result.time = *t;
    f.result.has_time = true;
  }
  // The planes go straight into a pooled buffer, which goes back to the
  // pool when the image fails.
  std::vector<uint8_t> buffer = pool.Take();
  Result<prep::PictureSize> size =
      input ? prep::MakeFrame(bytes, *input, buffer) : prep::LoadInto(bytes, buffer);
  if (!size) {
    pool.Give(std::move(buffer));
    f.result.error = size.error().message;
    return f;
  }
  f.result.width = size->width;
  f.result.height = size->height;
  f.planes = std::move(buffer);
  return f;
}

// Sends one frame for each sampled picture, then a closing frame without planes that carries the
// clip's facts and the number of parts. A clip with 3 sampled pictures makes 4 sends, all with
// index i. The closing frame is sent on failure too, since without it the clip would never be
// stored.
void LoadClip(const std::string& path, int64_t i, BufferPool& pool, const model::ModelInput* input,
              double rate, int threads, const FrameSender& send) {
  Frame closing;
  closing.index = i;
  // Set before the clip is opened, so a clip that cannot be opened is still marked as one.
  closing.result.clip.emplace();
  int64_t parts = 0;
  Result<video::Clip> clip = video::Clip::Open(os::PathFromText(path), {rate, threads});
  if (!clip) {
    closing.result.error = clip.error().message;
  } else {
    const video::ClipFacts& facts = clip->Facts();
    closing.result.width = facts.width;
    closing.result.height = facts.height;
    if (facts.creation_time) {
      closing.result.time = *facts.creation_time;
      closing.result.has_time = true;
    }
    results::ClipResult& c = *closing.result.clip;
    c.duration = facts.duration;
    c.frame_rate = facts.frame_rate;
    Result<video::SampleReport> report = clip->Sample([&](const video::ClipFrame& f) -> Result<> {
      std::vector<uint8_t> buffer = pool.Take();
      // The rows are packed RGB, three bytes a pixel with no padding.
      const int64_t stride = 3 * f.width;
      Result<prep::PictureSize> size =
          input ? prep::MakeFrameFromRgb(f.rgb, f.width, f.height, stride, *input, buffer)
                : prep::LoadRgbInto(f.rgb, f.width, f.height, stride, buffer);
      if (!size) {
        pool.Give(std::move(buffer));
        return std::unexpected(size.error());
      }
      Frame part;
      part.index = i;
      part.planes = std::move(buffer);
      part.clip_frame = f.number;
      part.clip_time = f.time;
      part.result.width = f.width;  // a detector's boxes are placed by it
      part.result.height = f.height;
      send(std::move(part));
      // Counted only after the send, because the receiver waits for exactly this many parts.
      ++parts;
      return {};
    });
    if (report) {
      c.frames = report->frames;
      c.capped = report->capped;
      c.damaged = report->damaged;
      if (c.capped) closing.result.note = std::string(kCappedNote);
    } else {
      closing.result.error = report.error().message;
    }
  }
  // The count matters after an error too. Parts sent before the failure are still on their way,
  // and the clip must not be stored until they are in: a late one would open a new entry that
  // nothing completes.
  closing.clip_parts = parts;
  send(std::move(closing));
}

// Keeps the lowest value of class 0 and the highest of each other class. From {0.6, 0.3, 0.1} and
// {0.2, 0.1, 0.7} comes {0.2, 0.3, 0.7}, so the merged row need not add up to 1. The best frame is
// the one that gave the lowest class 0; a tie goes to the lower frame number, whichever arrives
// first. An empty merged means no frame yet, and probs must hold at least one value.
void MergeClipFrame(const std::vector<float>& probs, int64_t frame, std::vector<float>& merged,
                    int64_t& best_frame) {
  if (merged.empty()) {
    merged = probs;
    best_frame = frame;
    return;
  }
  const float p0 = probs[0];
  // Comparisons with NaN are false, so it is tested for by name: a NaN never replaces a number,
  // and a number replaces a NaN.
  if (!std::isnan(p0) &&
      (std::isnan(merged[0]) || p0 < merged[0] || (p0 == merged[0] && frame < best_frame))) {
    merged[0] = p0;
    best_frame = frame;
  }
  for (size_t k = 1; k < probs.size() && k < merged.size(); ++k) {
    if (!std::isnan(probs[k]) && (std::isnan(merged[k]) || probs[k] > merged[k])) {
      merged[k] = probs[k];
    }
  }
}

// First by position, not by time: of several failed sessions, the one with the lowest number is
// reported.
Result<> FirstError(const std::vector<Result<>>& results) {
  for (const Result<>& r : results) {
    if (!r) return r;
  }
  return {};
}

std::string ProgressLine(int64_t n, int64_t total, int64_t elapsed_ns) {
  const std::chrono::nanoseconds elapsed(elapsed_ns);
  const double rate = base::PerSecond(n, elapsed);
  const std::string left =
      results::FormatDuration(results::RoundToSecond(base::TimeLeft(n, total, elapsed).count()));
  char buf[160];
  // The carriage return writes over the line before, and the trailing spaces cover what a longer
  // one left behind.
  std::snprintf(buf, sizeof buf, "\r%lld/%lld  %.1f img/s  %s left   ", static_cast<long long>(n),
                static_cast<long long>(total), rate, left.c_str());
  return buf;
}

// Runs as one session task until the frame queue is closed and drained. A batch goes to the model
// when it is full or when the queue is empty. After a model error the task goes on receiving and
// storing frames, without probabilities: the readers would otherwise block on a full queue, and
// the caller would miss results it counts.
Result<> Pipeline::Consume(engine::Model& model, base::Channel<Frame>& frames, BufferPool& pool,
                           const std::function<void(Frame)>& store) const {
  // A graph fixed at batch 1 takes a frame at a time, whatever the settings.
  int64_t batch = AtLeastOne(settings.batch);
  if (model.batch_limit > 0) batch = std::min(batch, model.batch_limit);
  const size_t capacity = static_cast<size_t>(batch);
  const size_t frame_bytes = model.FrameBytes();
  const model::ModelDescription& desc = model.description;
  const bool detector = desc.io && desc.io->output.IsDetector();
  // A lone frame runs from its own buffer, so with a batch of 1 no frame is
  // copied while the model waits, and no batch buffer is needed.
  std::vector<uint8_t> batch_buffer(capacity > 1 ? capacity * frame_bytes : 0);
  std::vector<Frame> pending;
  pending.reserve(capacity);
  // Once set it stays set, and later batches skip the model.
  std::optional<Error> session_error;

  auto flush = [&] {
    if (pending.empty()) return;
    const int64_t n = static_cast<int64_t>(pending.size());
    std::span<const uint8_t> input;
    if (n == 1) {
      input = std::span<const uint8_t>(pending[0].planes.data(), frame_bytes);
    } else {
      for (int64_t k = 0; k < n; ++k) {
        // Frame k goes to offset k * frame_bytes, and its buffer returns to the pool at once, so a
        // reader can fill it while the model runs.
        std::memcpy(batch_buffer.data() + k * frame_bytes, pending[k].planes.data(), frame_bytes);
        pool.Give(std::move(pending[k].planes));
        pending[k].planes = {};
      }
      input = std::span<const uint8_t>(batch_buffer.data(), n * frame_bytes);
    }
    // Stays empty after an error, so rows[k] may be read only while session_error is unset.
    std::vector<std::vector<float>> rows;
    if (!session_error) {
      auto ran = model.Run(input, n);
      if (ran) {
        rows = std::move(*ran);
      } else {
        session_error = ran.error();
      }
    }
    // Every buffer is back in the pool before the rows are stored.
    if (n == 1) {
      pool.Give(std::move(pending[0].planes));
      pending[0].planes = {};
    }
    for (int64_t k = 0; k < n; ++k) {
      if (!session_error && detector) {
        results::ImageResult& r = pending[k].result;
        auto boxes = model::DecodeDetections(rows[k], desc.io->output,
                                             model::PlaceInFrame(desc.io->input, r.width, r.height),
                                             r.width, r.height);
        if (!boxes) {
          // This frame and the rest of the batch are then stored without probabilities; frames
          // earlier in the batch keep theirs.
          session_error = Wrap("engine", boxes.error()).error();
        } else {
          r.boxes = std::move(*boxes);
          // The raw output is replaced by a row of class values made from the boxes, so later
          // steps handle detectors and classifiers alike.
          rows[k] = model::DetectorRow(desc.score_map, r.boxes);
          // A chain's classes hold the species too; the detector labels by
          // its own.
          r.label = results::LabelForBoxes(rows[k], desc.threshold, desc.score_map.classes);
          r.probs = std::move(rows[k]);
        }
      } else if (!session_error) {
        pending[k].result.label = results::LabelFor(rows[k], desc.threshold, desc.classes);
        pending[k].result.probs = std::move(rows[k]);
      }
      store(std::move(pending[k]));
    }
    pending.clear();
  };

  while (std::optional<Frame> f = frames.Receive()) {
    // Failed images and the closing frames of clips have no planes. They are stored at once and
    // may overtake parts of the same clip still pending here, which the store in ClassifyAll
    // allows for.
    if (f->planes.empty()) {
      store(std::move(*f));
      continue;
    }
    pending.push_back(std::move(*f));
    // With room for 8, three pending frames and an empty queue, a batch of 3 runs now instead of
    // waiting for readers that may be slow.
    if (pending.size() == capacity || frames.Size() == 0) flush();
  }
  // Frames can still be pending: the queue may have looked non-empty above, and another session
  // task then took its last frame.
  flush();
  if (session_error) return std::unexpected(*session_error);
  return {};
}

// Runs the readers, the feeder and the sessions, and returns once all have ended. The shutdown
// goes down the line: the feeder closes the indexes, the readers run out and are joined, the frame
// queue is closed, and the sessions drain it. Closing that queue any earlier would cut off readers
// still sending. Both read and store are called from several tasks at once.
Result<> Pipeline::RunTasks(engine::Model& model, int64_t total, BufferPool& pool,
                            const std::function<void(int64_t, const FrameSender&)>& read,
                            const std::function<void(Frame)>& store, const Reread& reread) const {
  // Declared before the task groups because the session tasks call into it through take.
  std::optional<ChainStage> chain;
  if (model.classifier) chain.emplace(model, settings, reread, store);
  const std::function<void(Frame)> take = [&](Frame f) {
    if (chain) {
      chain->Take(std::move(f));
    } else {
      store(std::move(f));
    }
  };
  // No index waits in this queue, so after a stop there is no backlog of images to work through.
  base::Channel<int64_t> indexes(0);
  // Two batches, the share that FrameMemory counts for the queue. A full queue holds the readers
  // back, which bounds the frames in memory.
  base::Channel<Frame> frames(2 * static_cast<size_t>(AtLeastOne(settings.batch)));
  // Each session task writes only its own slot, and the slots are read after the join, so they
  // need no lock.
  std::vector<Result<>> errors(static_cast<size_t>(AtLeastOne(settings.sessions)));
  {
    base::ThreadGroup reader_tasks;
    for (int64_t r = 0; r < AtLeastOne(settings.readers); ++r) {
      reader_tasks.Start([&] {
        const FrameSender send = [&](Frame f) { frames.Send(std::move(f)); };
        while (std::optional<int64_t> i = indexes.Receive()) read(*i, send);
      });
    }
    // The feeder closes the frame queue after the last reader has ended, so
    // the session tasks drain it and stop.
    base::ThreadGroup feeder;
    feeder.Start([&] {
      // The stop is asked before each index. Images already handed out are finished, so what
      // remains undone is one run of indexes at the end.
      for (int64_t i = 0; i < total && !(stop && stop()); ++i) indexes.Send(i);
      indexes.Close();
      reader_tasks.Join();
      frames.Close();
    });
    base::ThreadGroup session_tasks;
    for (size_t j = 0; j < errors.size(); ++j) {
      // The loop variable j is copied because it changes while the tasks run; what is captured by
      // reference outlives them.
      session_tasks.Start([&, j] { errors[j] = Consume(model, frames, pool, take); });
    }
    session_tasks.Join();
    feeder.Join();
  }
  if (chain) {
    // Finish runs even when a session failed, but the session's error is the one returned.
    Result<> classified = chain->Finish();
    if (Result<> first = FirstError(errors); !first) return first;
    return classified;
  }
  return FirstError(errors);
}

// For sources that give exactly one frame per index: wraps read so that its frame is sent on.
Result<> Pipeline::RunTasks(engine::Model& model, int64_t total, BufferPool& pool,
                            const std::function<Frame(int64_t)>& read,
                            const std::function<void(Frame)>& store, const Reread& reread) const {
  return RunTasks(
      model, total, pool, [&](int64_t i, const FrameSender& send) { send(read(i)); }, store,
      reread);
}

// Row i belongs to files[i], whatever order the results arrive in. A clip fills one row and counts
// once in the progress, however many frames were sampled. An error from a single image goes into
// its row, while an error from the model fails the whole call.
Result<std::vector<results::ImageResult>> Pipeline::ClassifyAll(
    engine::Model& model, const std::vector<std::string>& files, const base::Stopwatch& since,
    std::FILE* progress) const {
  const int64_t total = static_cast<int64_t>(files.size());
  std::vector<results::ImageResult> rows(files.size());
  int64_t stored = 0;  // Guarded by mu.
  std::mutex mu;       // Guards rows, stored, clips and the progress output.
  // The clips whose frames are on their way: merged as they come, in any
  // order, and stored once the closing frame and every sampled one are in.
  struct ClipParts {
    int64_t received = 0;
    std::optional<Frame> closing;
    std::vector<float> merged;
    int64_t best_frame = -1;
    std::vector<model::Detection> boxes;  // the best frame's (a detector's)
    bool unclassified = false;            // a sampled frame came without probabilities
    // Each classified frame's time and probabilities, by frame number.
    std::map<int64_t, std::pair<double, std::vector<float>>> by_frame;
  };
  std::map<int64_t, ClipParts> clips;  // Guarded by mu.

  auto store = [&](Frame f) {
    std::lock_guard lock(mu);
    if (f.clip_frame >= 0 || f.clip_parts >= 0) {
      ClipParts& c = clips[f.index];
      if (f.clip_frame >= 0) {
        ++c.received;
        if (f.result.probs) {
          const int64_t before = c.best_frame;
          MergeClipFrame(*f.result.probs, f.clip_frame, c.merged, c.best_frame);
          // The boxes must come from the same frame as best_frame, so they are replaced only when
          // this frame has just become the best.
          if (c.best_frame != before) c.boxes = std::move(f.result.boxes);
          c.by_frame[f.clip_frame] = {f.clip_time, std::move(*f.result.probs)};
        } else {
          c.unclassified = true;
        }
      } else {
        c.closing = std::move(f);
      }
      // A clip that could not be opened has 0 parts, so its closing frame alone completes it. With
      // 3 parts, a closing frame that arrives second waits here for the other two.
      if (!c.closing || c.received < c.closing->clip_parts) return;
      Frame done = std::move(*c.closing);
      // One sampled frame without probabilities, or an error on the clip, leaves the whole clip
      // without a label.
      if (!c.unclassified && !c.merged.empty() && done.result.error.empty()) {
        const model::ModelDescription& desc = model.description;
        const bool detector = desc.io && desc.io->output.IsDetector();
        done.result.label = detector
                                ? results::LabelForBoxes(c.merged, desc.threshold, desc.classes)
                                : results::LabelFor(c.merged, desc.threshold, desc.classes);
        done.result.boxes = std::move(c.boxes);
        for (model::Detection& box : done.result.boxes) box.frame = c.best_frame;
        done.result.probs = std::move(c.merged);
        results::ClipResult& clip = *done.result.clip;
        clip.best_frame = c.best_frame;
        // Every sampled frame came classified, so each has its entry.
        std::vector<results::ClipFrameResult>& frames = done.result.clip_frames;
        // Follows the order of the sampled frames, not that of arrival, so both lists line up with
        // clip.frames.
        for (int64_t number : clip.frames) {
          auto it = c.by_frame.find(number);
          if (it == c.by_frame.end() || it->second.second.empty()) break;
          auto& [time, probs] = it->second;
          // Class 0 is the one without an animal, so its complement is stored: 0.2 becomes 0.8.
          clip.frame_p_animal.push_back(1.0f - probs[0]);
          frames.push_back({number, time, std::move(probs)});
        }
        // A gap ended the loop early. Both lists are emptied, so a reader finds them complete or
        // not at all.
        if (frames.size() != clip.frames.size()) {
          clip.frame_p_animal.clear();
          frames.clear();
        }
      }
      // Ends the life of c; what is needed from it has been moved into done, which then takes the
      // path of an ordinary image below.
      clips.erase(done.index);
      f = std::move(done);
    }
    rows[f.index] = std::move(f.result);
    ++stored;
    // With 45 files the line is written at 20, 40 and 45.
    if (stored % 20 == 0 || stored == total) {
      std::fputs(ProgressLine(stored, total, since.Elapsed().count()).c_str(), progress);
      std::fflush(progress);
    }
  };

  BufferPool pool(model.FrameBytes());
  const model::ModelInput* input = model.description.io ? &model.description.io->input : nullptr;
  // A clip's decoder threads: the processors shared among the readers.
  const int clip_threads =
      static_cast<int>(std::max<int64_t>(1, os::ProcessorCount() / AtLeastOne(settings.readers)));
  Result<> ran = RunTasks(
      model, total, pool,
      [&](int64_t i, const FrameSender& send) {
        // The name alone decides between clip and image; the content is not looked at here.
        if (base::IsClipName(os::PathText(os::PathFromText(files[i]).filename()))) {
          LoadClip(files[i], i, pool, input, settings.video_fps, clip_threads, send);
        } else {
          send(LoadFrame(files[i], i, pool, input));
        }
      },
      store,
      [&](int64_t i) { return os::ReadFile(os::PathFromText(files[i]), prep::kMaxFileBytes); });
  // Moves off the progress line, which ends without a line break, on success and on failure alike.
  std::fputs("\n", progress);
  std::fflush(progress);
  if (!ran) return std::unexpected(ran.error());
  // The feeder hands out ascending indexes and each one handed out is
  // stored once, so after a stop the images never handed out are the last.
  for (int64_t i = stored; i < total; ++i) rows[i].error = std::string(kInterruptedError);
  return rows;
}

}  // namespace velt::classify
