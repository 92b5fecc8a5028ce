// RunLoop: the main queue of the command line. run() turns the loop on the calling thread,
// the main thread, until stop(): each turn runs the tasks posted before it began, in posting
// order, then the delayed tasks that are due, in time order (equal times in posting order),
// and then sleeps until the next is due or something is posted. Delays are measured on
// std::chrono::steady_clock.
//
// Besides its tasks the loop watches the descriptors of its sources (a session bus
// connection): each turn asks a source what to wait for, and dispatches it when that came
// or its timeout passed.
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
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/main_queue.h"
#include "base/file_descriptor.h"

namespace tessary {

// A descriptor the loop watches for a connection of its own. Main thread.
class RunLoopSource {
 public:
  virtual ~RunLoopSource() = default;
  RunLoopSource() = default;
  RunLoopSource(const RunLoopSource&) = delete;
  RunLoopSource& operator=(const RunLoopSource&) = delete;

  // The descriptor to poll (negative: none now), the poll events to wait for, and how long
  // dispatch() may wait at most (nothing: as long as it takes).
  virtual int fd() const = 0;
  virtual short events() const = 0;
  virtual std::optional<std::chrono::microseconds> timeout() const = 0;
  // Handles what is ready. Never throws.
  virtual void dispatch() noexcept = 0;
};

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
  // Makes the loop stop when one of the signals `numbers` arrives, read through a signalfd:
  // the signals are blocked in the calling thread so that they are queued instead of
  // delivered. Throws std::system_error when the signalfd cannot be made.
  // REQUIRES: called before any other thread starts (threads inherit the blocked set).
  void stopOnSignals(std::initializer_list<int> numbers);

  // Watches source from the next turn on until removeSource; the source must outlive that.
  void addSource(RunLoopSource& source);
  void removeSource(RunLoopSource& source);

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
  std::vector<RunLoopSource*> sources_;
  std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
  std::map<Key, std::function<void()>> delayed_;
  std::unordered_map<TaskId, TimePoint> dueTimes_;
  TaskId nextId_ = 1;
};

}  // namespace tessary
