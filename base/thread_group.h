// ThreadGroup: threads started together and joined together. The group is
// owned by one thread at a time, which calls Start and Join; the work runs
// on the threads it starts.
#pragma once

#include <functional>
#include <thread>
#include <vector>

namespace velt::base {

class ThreadGroup {
 public:
  ThreadGroup() = default;
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;
  // Joins what is still running.
  ~ThreadGroup() { Join(); }

  // Runs work on a new thread of the group.
  void Start(std::function<void()> work) { threads_.emplace_back(std::move(work)); }

  // Returns when every thread started so far has ended. The group may
  // start threads again afterwards.
  void Join() {
    // Plain threads joined here: the fuzz build's libc++ has no jthread.
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

 private:
  std::vector<std::thread> threads_;
};

}  // namespace velt::base
