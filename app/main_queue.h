// The main queue: where every controller operation runs. Implemented on Qt's event loop
// (ui), on a small run loop (command line) and on a manual clock (tests).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace tessary {

class MainQueue {
 public:
  using TaskId = std::uint64_t;
  using Duration = std::chrono::steady_clock::duration;

  virtual ~MainQueue() = default;
  MainQueue() = default;
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  // Runs task on the main thread on a later turn, in posting order. Any thread may call it.
  virtual void post(std::function<void()> task) = 0;
  // Runs task on the main thread once `delay` has passed on the steady clock. Main thread.
  virtual TaskId postAfter(Duration delay, std::function<void()> task) = 0;
  // Drops a delayed task that has not started; no effect on one that started or ended, or
  // on an unknown id. Main thread.
  virtual void cancel(TaskId id) = 0;
};

}  // namespace tessary
