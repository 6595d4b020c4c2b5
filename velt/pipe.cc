// The classification pipeline. One feeder task hands out image indexes, reader
// tasks turn them into frames, session tasks batch frames through the model;
// one lock guards the result list, the stored-result count and the progress line.
#include "velt/pipe.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>

#include "base/os.h"
#include "prep/prep.h"
#include "results/label.h"
#include "results/time_format.h"
#include "velt/exif.h"

namespace velt {
namespace {

using prep::kFrameBytes;

// Keeps a batch size or task count of zero or less from producing an empty buffer or a pipeline
// without tasks.
int64_t atLeastOne(int64_t v) { return std::max<int64_t>(v, 1); }

}  // namespace

// Never waits for a buffer: when none is free it makes a new one, after the lock is released so
// that other tasks are not held up by the allocation. A reused buffer still holds the bytes of an
// earlier image.
std::vector<uint8_t> BufferPool::Take() {
  {
    std::lock_guard lock(mu_);
    if (!free_.empty()) {
      std::vector<uint8_t> b = std::move(free_.back());
      free_.pop_back();
      return b;
    }
  }
  return std::vector<uint8_t>(kFrameBytes);
}

// Take hands buffers out as they are, so one given back must still have its full kFrameBytes size.
void BufferPool::Give(std::vector<uint8_t> buffer) {
  std::lock_guard lock(mu_);
  free_.push_back(std::move(buffer));
}

// Failures are reported inside the frame, not as a Result, so that each index handed out yields
// one frame. An empty rg is the mark of a failed image, and consume relies on it.
frame load(const std::string& path, int64_t i, BufferPool& pool) {
  frame f;
  f.i = i;
  Result<std::string> data = os::ReadFile(os::PathFromText(path));
  if (!data) {
    f.r.error = data.error().message;
    return f;
  }
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data->data()), data->size());
  // The time comes first, so an image that fails to decode keeps it.
  if (std::optional<CaptureTime> t = exifTime(bytes)) {
    f.r.time = *t;
    f.r.has_time = true;
  }
  // The planes go straight into a pooled buffer, which goes back to the
  // pool when the image fails.
  std::vector<uint8_t> buffer = pool.Take();
  Result<prep::PictureSize> size = prep::LoadInto(bytes, buffer);
  if (!size) {
    pool.Give(std::move(buffer));
    f.r.error = size.error().message;
    return f;
  }
  f.r.width = size->width;
  f.r.height = size->height;
  f.rg = std::move(buffer);
  return f;
}

// First means lowest session number, not earliest in time; the errors of later sessions are
// dropped.
Result<> firstError(const std::vector<Result<>>& results) {
  for (const Result<>& r : results) {
    if (!r) return r;
  }
  return {};
}

// Needs n of at least 1, which holds because store counts the image before it prints. With 20 of
// 100 done in 10 seconds the rate is 2.0 and the time left is 10 / 20 * 80 = 40 seconds. The
// trailing blanks cover the remains of a longer line printed before.
std::string progressLine(int64_t n, int64_t total, int64_t elapsedNs) {
  double seconds = static_cast<double>(elapsedNs / 1000000000) +
                   static_cast<double>(elapsedNs % 1000000000) / 1e9;
  double rate = static_cast<double>(n) / seconds;
  double leftNs = static_cast<double>(elapsedNs) / static_cast<double>(n) *
                  static_cast<double>(total - n);
  std::string left = FormatDuration(RoundToSecond(static_cast<int64_t>(leftNs)));
  char buf[160];
  std::snprintf(buf, sizeof buf, "\r%lld/%lld  %.1f img/s  %s left   ", static_cast<long long>(n),
                static_cast<long long>(total), rate, left.c_str());
  return buf;
}

// Runs one session until the queue is closed and empty. After a model error it goes on receiving
// and storing frames, without labels, so the stored count still reaches the total; the error is
// returned at the end.
Result<> pipe::consume(engine::Model& model, Channel<frame>& frames, BufferPool& pool,
                       const std::function<void(frame)>& store) const {
  const size_t capacity = static_cast<size_t>(atLeastOne(batch));
  std::vector<uint8_t> batchBuffer(capacity * kFrameBytes);
  std::vector<frame> pending;
  pending.reserve(capacity);
  std::optional<Error> sessionError;

  auto flush = [&] {
    if (pending.empty()) return;
    const int64_t n = static_cast<int64_t>(pending.size());
    for (int64_t k = 0; k < n; ++k) {
      // Frames are packed without gaps, so the third one starts at 2 * kFrameBytes and the model
      // can read the first n as one block.
      std::memcpy(batchBuffer.data() + k * kFrameBytes, pending[k].rg.data(), kFrameBytes);
      pool.Give(std::move(pending[k].rg));
      pending[k].rg = {};
    }
    // Every buffer is back in the pool before the model runs.
    std::vector<std::vector<float>> rows;
    if (!sessionError) {
      // Passes only the n frames that are filled, since a batch may be smaller than the capacity.
      auto ran = model.Run(std::span<const uint8_t>(batchBuffer.data(), n * kFrameBytes), n);
      if (ran) {
        rows = std::move(*ran);
      } else {
        sessionError = ran.error();
      }
    }
    for (int64_t k = 0; k < n; ++k) {
      if (!sessionError) {
        // The label must be computed before the next line moves the scores away.
        pending[k].r.label = labelFor(rows[k], model.threshold, model.classes);
        pending[k].r.probs = std::move(rows[k]);
      }
      store(std::move(pending[k]));
    }
    pending.clear();
  };

  while (std::optional<frame> f = frames.Receive()) {
    // A failed image has nothing for the model, so it is stored at once and may overtake frames
    // that are still pending.
    if (f->rg.empty()) {
      store(std::move(*f));
      continue;
    }
    pending.push_back(std::move(*f));
    // An empty queue also triggers a run, so ready frames do not wait for slow readers. With a
    // batch of 8 and 3 frames pending, the model gets 3.
    if (pending.size() == capacity || frames.Size() == 0) flush();
  }
  // Frames can still be pending here: the queue was not empty at the last check, but another
  // session took what was left.
  flush();
  if (sessionError) return std::unexpected(*sessionError);
  return {};
}

Result<> pipe::runTasks(engine::Model& model, int64_t total, BufferPool& pool,
                        const std::function<frame(int64_t)>& read,
                        const std::function<void(frame)>& store) const {
  Channel<int64_t> indexes(0);
  Channel<frame> frames(2 * static_cast<size_t>(atLeastOne(batch)));
  // Each session task writes only its own slot, and the slots are read after the joins, so they
  // need no lock. The size also sets how many session tasks start.
  std::vector<Result<>> errors(static_cast<size_t>(atLeastOne(sessions)));
  {
    std::vector<std::thread> readers;
    for (int64_t r = 0; r < atLeastOne(this->readers); ++r) {
      readers.emplace_back([&] {
        while (std::optional<int64_t> i = indexes.Receive()) frames.Send(read(*i));
      });
    }
    // The feeder closes the frame queue after the last reader has ended, so
    // the session tasks drain it and stop.
    std::thread feeder([&] {
      for (int64_t i = 0; i < total; ++i) indexes.Send(i);
      indexes.Close();
      // The feeder joins the readers, so the vector must be complete before the feeder starts and
      // must not be changed afterwards.
      for (auto& t : readers) t.join();
      frames.Close();
    });
    std::vector<std::thread> sessionTasks;
    for (size_t j = 0; j < errors.size(); ++j) {
      // j is captured by value because the loop changes it; the rest can be references, as the
      // tasks are joined before those objects go away.
      sessionTasks.emplace_back([&, j] { errors[j] = consume(model, frames, pool, store); });
    }
    for (auto& t : sessionTasks) t.join();
    feeder.join();
  }
  return firstError(errors);
}

// The rows match files by index, whatever order the images finish in. An unreadable image is only
// noted in its row, while a session error fails the whole call and discards the rows.
Result<std::vector<ImageResult>> pipe::classifyAll(engine::Model& model,
                                           const std::vector<std::string>& files,
                                           std::chrono::system_clock::time_point start,
                                           std::FILE* progress) const {
  const int64_t total = static_cast<int64_t>(files.size());
  std::vector<ImageResult> rows(files.size());
  int64_t stored = 0;  // Guarded by mu.
  std::mutex mu;       // Guards rows, stored and the progress output.

  auto store = [&](frame f) {
    std::lock_guard lock(mu);
    rows[f.i] = std::move(f.r);
    ++stored;
    // For 45 images this prints at 20, 40 and 45.
    if (stored % 20 == 0 || stored == total) {
      auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
          std::chrono::system_clock::now() - start);
      std::fputs(progressLine(stored, total, elapsed.count()).c_str(), progress);
      std::fflush(progress);
    }
  };

  BufferPool pool;
  Result<> ran = runTasks(
      model, total, pool, [&](int64_t i) { return load(files[i], i, pool); }, store);
  // Progress lines end without a line break, so this moves later output off them.
  std::fputs("\n", progress);
  std::fflush(progress);
  if (!ran) return std::unexpected(ran.error());
  return rows;
}

}  // namespace velt
