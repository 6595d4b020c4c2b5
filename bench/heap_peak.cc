// Counting operator new and delete for the benchmarks (heap_peak.h). The
// size of each block is kept in front of it, 16 bytes to keep alignment.
#include "bench/heap_peak.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int64_t> live_bytes{0}, peak_bytes{0};

void* Counted(std::size_t n) {
  auto* p = static_cast<unsigned char*>(std::malloc(n + 16));
  if (!p) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(p) = n;
  const int64_t now = live_bytes += static_cast<int64_t>(n);
  int64_t peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
  return p + 16;
}

void Release(void* q) {
  if (!q) return;
  auto* p = static_cast<unsigned char*>(q) - 16;
  live_bytes -= static_cast<int64_t>(*reinterpret_cast<std::size_t*>(p));
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return Counted(n); }
void* operator new[](std::size_t n) { return Counted(n); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

namespace velt::bench {

int64_t LiveHeapBytes() { return live_bytes.load(); }
int64_t PeakHeapBytes() { return peak_bytes.load(); }
void ResetHeapPeak() { peak_bytes = live_bytes.load(); }

}  // namespace velt::bench
