// RunLoop: the main queue of the command line. run() turns the loop on the calling thread,
// the main thread, until stop(): each turn runs the tasks posted before it began, in posting
// order, then the delayed tasks that are due, in time order (equal times in posting order),
// and then sleeps until the next is due or something is posted. Delays are measured on
// std::chrono::steady_clock.
//
// Threading: post() and stop() from any thread; stop() is also async-signal-safe. Everything
// else on the thread that runs the loop.
#pragma once

#include <atomic>
#include <csignal>
#include <deque>
#include <initializer_list>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "app/main_queue.h"
#include "base/file_descriptor.h"

namespace tessary {

class RunLoop final : public MainQueue {
 public:
  // Throws std::system_error when the wake-up descriptor cannot be made.
  RunLoop();

  void post(std::function<void()> task) override;
  TaskId postAfter(Duration delay, std::function<void()> task) override;
  void cancel(TaskId id) override;

  // Runs the loop until stop(). A stop() that came before run() makes it return at once; each
  // stop ends one run(). A task that throws ends run() with its exception; the loop can run
  // again. Tasks still queued when run() returns stay queued.
  void run();
  // Makes run() return once the task that is running has finished. Any thread; async-signal-
  // safe (it only stores a flag and writes to an eventfd).
  void stop() noexcept;
  // Makes the loop stop when one of `signals` arrives, read through a signalfd: the signals
  // are blocked in the calling thread so that they are queued instead of delivered. Throws
  // std::system_error when the signalfd cannot be made.
  // REQUIRES: called before any other thread starts (threads inherit the blocked set).
  void stopOnSignals(std::initializer_list<int> signals);

  // Runs every task that is ready now, and the tasks those make ready now, without waiting
  // for delayed ones. Returns how many ran. For tests.
  std::size_t runUntilIdle();

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Key = std::pair<TimePoint, TaskId>;

  std::size_t runReadyTasks();
  std::function<void()> takePosted();
  std::function<void()> takeDue(TimePoint now);
  void waitForWork();
  void drainWakeUps();

  static_assert(std::atomic<bool>::is_always_lock_free);
  std::atomic<bool> stopRequested_{false};
  FileDescriptor wake_;
  FileDescriptor signals_;
  std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
  std::map<Key, std::function<void()>> delayed_;
  std::unordered_map<TaskId, TimePoint> dueTimes_;
  TaskId nextId_ = 1;
};

}  // namespace tessary
