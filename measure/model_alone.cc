// The model alone. The tasks share only a count of the frames left, and
// the model's own session queue.
#include "measure/model_alone.h"

#include <algorithm>
#include <atomic>
#include <span>

#include "base/thread_group.h"
#include "prep/prep.h"
#include "classify/pipeline.h"

namespace velt::measure {

Result<> RunAlone(engine::Model& model, const std::vector<std::vector<uint8_t>>& ready,
                  int64_t sessions, int64_t batch, int64_t n) {
  sessions = std::max<int64_t>(sessions, 1);
  batch = std::max<int64_t>(batch, 1);
  if (model.batch_limit > 0) batch = std::min(batch, model.batch_limit);  // a graph fixed at 1
  std::atomic<int64_t> left{n};
  std::vector<Result<>> errors(static_cast<size_t>(sessions));
  {
    // The tasks hold references to left, errors and the arguments, so this block ends the group,
    // joining them, before errors is read.
    base::ThreadGroup tasks;
    for (int64_t k = 0; k < sessions; ++k) {
      tasks.Start([&, k] {
        const size_t frame_bytes = model.FrameBytes();
        std::vector<uint8_t> buffer(static_cast<size_t>(batch) * frame_bytes);
        for (int64_t f = 0; f < batch; ++f) {
          // Task k starts at frame k and wraps round: with three ready frames and a batch of 4,
          // task 2 takes 2, 0, 1, 2. A source shorter than a frame leaves zeros after it.
          const std::vector<uint8_t>& src = ready[static_cast<size_t>(k + f) % ready.size()];
          std::copy_n(src.begin(), std::min(src.size(), frame_bytes),
                      buffer.begin() + f * static_cast<int64_t>(frame_bytes));
        }
        while (true) {
          // fetch_sub returns the count before the subtraction, so tasks claim frames without a
          // lock: n = 10 with batch 4 hands out 4, 4, 2, and later claims see a negative count and
          // stop.
          const int64_t got = std::min(batch, left.fetch_sub(batch));
          if (got <= 0) return;
          auto ran =
              model.Run(std::span(buffer.data(), static_cast<size_t>(got) * frame_bytes), got);
          if (!ran) {
            // Only this task stops; the others go on until the count runs out.
            errors[static_cast<size_t>(k)] = std::unexpected(ran.error());
            return;
          }
        }
      });
    }
  }
  return classify::FirstError(errors);
}

}  // namespace velt::measure
