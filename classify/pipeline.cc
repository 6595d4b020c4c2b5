// The classification pipeline. One feeder task hands out image indexes, reader
// tasks turn them into frames, session tasks batch frames through the model;
// one lock guards the result list, the stored-result count and the progress line.
#include "classify/pipeline.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>

#include "base/os.h"
#include "prep/prep.h"
#include "results/label.h"
#include "results/time_format.h"
#include "prep/exif.h"

namespace velt::classify {
namespace {

using model::kFrameBytes;

int64_t AtLeastOne(int64_t v) { return std::max<int64_t>(v, 1); }

}  // namespace

std::vector<uint8_t> BufferPool::Take() {
  {
    std::lock_guard lock(mu_);
    if (!free_.empty()) {
      std::vector<uint8_t> b = std::move(free_.back());
      free_.pop_back();
      return b;
    }
  }
  return std::vector<uint8_t>(model::kFrameBytes);
}

void BufferPool::Give(std::vector<uint8_t> buffer) {
  std::lock_guard lock(mu_);
  free_.push_back(std::move(buffer));
}

Frame LoadFrame(const std::string& path, int64_t i, BufferPool& pool) {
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
  Result<prep::PictureSize> size = prep::LoadInto(bytes, buffer);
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

Result<> FirstError(const std::vector<Result<>>& results) {
  for (const Result<>& r : results) {
    if (!r) return r;
  }
  return {};
}

std::string ProgressLine(int64_t n, int64_t total, int64_t elapsed_ns) {
  double seconds = static_cast<double>(elapsed_ns / 1000000000) +
                   static_cast<double>(elapsed_ns % 1000000000) / 1e9;
  double rate = static_cast<double>(n) / seconds;
  double left_ns = static_cast<double>(elapsed_ns) / static_cast<double>(n) *
                  static_cast<double>(total - n);
  std::string left = results::FormatDuration(results::RoundToSecond(static_cast<int64_t>(left_ns)));
  char buf[160];
  std::snprintf(buf, sizeof buf, "\r%lld/%lld  %.1f img/s  %s left   ", static_cast<long long>(n),
                static_cast<long long>(total), rate, left.c_str());
  return buf;
}

Result<> Pipeline::Consume(engine::Model& model, base::Channel<Frame>& frames, BufferPool& pool,
                       const std::function<void(Frame)>& store) const {
  const size_t capacity = static_cast<size_t>(AtLeastOne(settings.batch));
  std::vector<uint8_t> batch_buffer(capacity * model::kFrameBytes);
  std::vector<Frame> pending;
  pending.reserve(capacity);
  std::optional<Error> session_error;

  auto flush = [&] {
    if (pending.empty()) return;
    const int64_t n = static_cast<int64_t>(pending.size());
    for (int64_t k = 0; k < n; ++k) {
      std::memcpy(batch_buffer.data() + k * model::kFrameBytes, pending[k].planes.data(), model::kFrameBytes);
      pool.Give(std::move(pending[k].planes));
      pending[k].planes = {};
    }
    // Every buffer is back in the pool before the model runs.
    std::vector<std::vector<float>> rows;
    if (!session_error) {
      auto ran = model.Run(std::span<const uint8_t>(batch_buffer.data(), n * model::kFrameBytes), n);
      if (ran) {
        rows = std::move(*ran);
      } else {
        session_error = ran.error();
      }
    }
    for (int64_t k = 0; k < n; ++k) {
      if (!session_error) {
        pending[k].result.label = results::LabelFor(rows[k], model.description.threshold, model.description.classes);
        pending[k].result.probs = std::move(rows[k]);
      }
      store(std::move(pending[k]));
    }
    pending.clear();
  };

  while (std::optional<Frame> f = frames.Receive()) {
    if (f->planes.empty()) {
      store(std::move(*f));
      continue;
    }
    pending.push_back(std::move(*f));
    if (pending.size() == capacity || frames.Size() == 0) flush();
  }
  flush();
  if (session_error) return std::unexpected(*session_error);
  return {};
}

Result<> Pipeline::RunTasks(engine::Model& model, int64_t total, BufferPool& pool,
                        const std::function<Frame(int64_t)>& read,
                        const std::function<void(Frame)>& store) const {
  base::Channel<int64_t> indexes(0);
  base::Channel<Frame> frames(2 * static_cast<size_t>(AtLeastOne(settings.batch)));
  std::vector<Result<>> errors(static_cast<size_t>(AtLeastOne(settings.sessions)));
  {
    std::vector<std::thread> reader_tasks;
    for (int64_t r = 0; r < AtLeastOne(settings.readers); ++r) {
      reader_tasks.emplace_back([&] {
        while (std::optional<int64_t> i = indexes.Receive()) frames.Send(read(*i));
      });
    }
    // The feeder closes the frame queue after the last reader has ended, so
    // the session tasks drain it and stop.
    std::thread feeder([&] {
      for (int64_t i = 0; i < total && !(stop && stop()); ++i) indexes.Send(i);
      indexes.Close();
      for (auto& t : reader_tasks) t.join();
      frames.Close();
    });
    std::vector<std::thread> session_tasks;
    for (size_t j = 0; j < errors.size(); ++j) {
      session_tasks.emplace_back([&, j] { errors[j] = Consume(model, frames, pool, store); });
    }
    for (auto& t : session_tasks) t.join();
    feeder.join();
  }
  return FirstError(errors);
}

Result<std::vector<results::ImageResult>> Pipeline::ClassifyAll(engine::Model& model,
                                           const std::vector<std::string>& files,
                                           std::chrono::system_clock::time_point start,
                                           std::FILE* progress) const {
  const int64_t total = static_cast<int64_t>(files.size());
  std::vector<results::ImageResult> rows(files.size());
  int64_t stored = 0;  // Guarded by mu.
  std::mutex mu;       // Guards rows, stored and the progress output.

  auto store = [&](Frame f) {
    std::lock_guard lock(mu);
    rows[f.index] = std::move(f.result);
    ++stored;
    if (stored % 20 == 0 || stored == total) {
      auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
          std::chrono::system_clock::now() - start);
      std::fputs(ProgressLine(stored, total, elapsed.count()).c_str(), progress);
      std::fflush(progress);
    }
  };

  BufferPool pool;
  Result<> ran = RunTasks(
      model, total, pool, [&](int64_t i) { return LoadFrame(files[i], i, pool); }, store);
  std::fputs("\n", progress);
  std::fflush(progress);
  if (!ran) return std::unexpected(ran.error());
  // The feeder hands out ascending indexes and each one handed out is
  // stored once, so after a stop the images never handed out are the last.
  for (int64_t i = stored; i < total; ++i) rows[i].error = std::string(kInterruptedError);
  return rows;
}

}  // namespace velt::classify
