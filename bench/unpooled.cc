// The pipeline's stages with a choice of buffer handling. Without the pool,
// each load takes from a pool of its own that is always empty, so Take
// allocates; consume still gives the buffer to the shared pool before the
// model call, and the row store takes it out again and drops it, so the
// shared pool never holds more than the frames between those two points.
#include "bench/unpooled.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>

#include "base/channel.h"

namespace velt::bench {

Result<> ClassifyVariant(const pipe& settings, engine::Model& model,
                         const std::vector<std::string>& files, bool pooled) {
  const int64_t total = static_cast<int64_t>(files.size());
  std::mutex mu;            // Guards firstFailure.
  std::string firstFailure;  // Guarded by mu.
  BufferPool pool;

  auto store = [&](frame f) {
    if (!f.r.err.empty()) {
      std::lock_guard lock(mu);
      if (firstFailure.empty()) firstFailure = files[static_cast<size_t>(f.i)] + ": " + f.r.err;
      return;
    }
    // consume gave this frame's buffer to the pool before storing it, so
    // the pool holds one to take out; the value Take returns is dropped,
    // which frees it.
    if (!pooled) pool.Take();
  };

  Channel<int64_t> indexes(0);
  Channel<frame> frames(2 * static_cast<size_t>(std::max<int64_t>(settings.batch, 1)));
  std::vector<Result<>> errors(static_cast<size_t>(std::max<int64_t>(settings.sessions, 1)));
  {
    std::vector<std::jthread> readers;
    for (int64_t r = 0; r < std::max<int64_t>(settings.readers, 1); ++r) {
      readers.emplace_back([&] {
        while (std::optional<int64_t> i = indexes.Receive()) {
          if (pooled) {
            frames.Send(load(files[static_cast<size_t>(*i)], *i, pool));
          } else {
            BufferPool empty;
            frames.Send(load(files[static_cast<size_t>(*i)], *i, empty));
          }
        }
      });
    }
    std::jthread feeder([&] {
      for (int64_t i = 0; i < total; ++i) indexes.Send(i);
      indexes.Close();
      for (auto& t : readers) t.join();
      frames.Close();
    });
    std::vector<std::jthread> sessionTasks;
    for (size_t j = 0; j < errors.size(); ++j) {
      sessionTasks.emplace_back(
          [&, j] { errors[j] = settings.consume(model, frames, pool, store); });
    }
    for (auto& t : sessionTasks) t.join();
    feeder.join();
  }
  if (Result<> e = firstError(errors); !e) return e;
  if (!firstFailure.empty()) return Fail(firstFailure);
  return {};
}

}  // namespace velt::bench
