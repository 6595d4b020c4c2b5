// A closable bounded queue between tasks; every method is thread-safe.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace velt::base {

// Send blocks while the queue holds `capacity` values. Capacity 0 is a
// hand-over: Send returns only once a receiver has taken its value.
// Receive blocks while the queue is empty and open; it returns nullopt once
// the queue is closed and drained.
template <class T>
class Channel {
 public:
  explicit Channel(size_t capacity) : capacity_(capacity) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Returns false, dropping the value, when the channel is closed.
  bool Send(T value) {
    std::unique_lock lock(mu_);
    size_t limit = capacity_ == 0 ? 1 : capacity_;
    not_full_.wait(lock, [&] { return closed_ || items_.size() < limit; });
    if (closed_) return false;
    items_.push_back(std::move(value));
    uint64_t ticket = ++sent_;
    not_empty_.notify_one();
    if (capacity_ == 0) {
      taken_cv_.wait(lock, [&] { return taken_ >= ticket || closed_; });
    }
    return true;
  }

  std::optional<T> Receive() {
    std::unique_lock lock(mu_);
    not_empty_.wait(lock, [&] { return closed_ || !items_.empty(); });
    if (items_.empty()) return std::nullopt;
    std::optional<T> v(std::move(items_.front()));
    items_.pop_front();
    ++taken_;
    not_full_.notify_one();
    if (capacity_ == 0) taken_cv_.notify_all();
    return v;
  }

  // Wakes every waiter; values already queued can still be received.
  void Close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    not_empty_.notify_all();
    not_full_.notify_all();
    taken_cv_.notify_all();
  }

  // The number of values waiting at this moment.
  size_t Size() const {
    std::lock_guard lock(mu_);
    return items_.size();
  }

 private:
  const size_t capacity_;
  mutable std::mutex mu_;
  std::condition_variable not_empty_;
  std::condition_variable not_full_;
  std::condition_variable taken_cv_;
  std::deque<T> items_;  // Guarded by mu_.
  bool closed_ = false;  // Guarded by mu_.
  uint64_t sent_ = 0;    // Guarded by mu_.
  uint64_t taken_ = 0;   // Guarded by mu_.
};

}  // namespace velt::base
