// One call per index, on a group of threads that take the next index.
#include "base/parallel_for.h"

#include <algorithm>
#include <atomic>

#include "base/thread_group.h"

namespace velt::base {

void ParallelFor(size_t count, int threads, const std::function<void(size_t)>& work) {
  std::atomic<size_t> next{0};
  auto task = [&] {
    for (size_t i; (i = next.fetch_add(1)) < count;) work(i);
  };
  const size_t n = std::max<size_t>(1, std::min(static_cast<size_t>(std::max(threads, 1)), count));
  ThreadGroup helpers;
  for (size_t t = 1; t < n; ++t) helpers.Start(task);
  task();
  helpers.Join();
}

}  // namespace velt::base
