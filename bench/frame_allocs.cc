// The replaced global operator new and delete: plain malloc and free, plus
// one relaxed atomic increment for allocations of a frame's size. The other
// forms (arrays, nothrow, sized delete) reach these through the standard
// library's defaults; the aligned forms keep their own.
#include "bench/frame_allocs.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "prep/prep.h"

namespace {
std::atomic<int64_t> frame_allocations{0};
}  // namespace

void* operator new(std::size_t n) {
  if (n == velt::model::kFrameBytes) frame_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace velt::bench {

int64_t FrameAllocations() { return frame_allocations.load(std::memory_order_relaxed); }

}  // namespace velt::bench
