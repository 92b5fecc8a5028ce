// ManualClockQueue: a main queue for tests whose clock moves only when the test says so.
// advance(duration) moves the clock forward and runs, in time order (equal times in posting
// order), each delayed task when the clock reaches its time, and every posted task as soon as
// the clock is between delayed tasks. Nothing runs by itself.
//
// Threading: post() from any thread (a monitor's thread posts); waitForPosted() lets a test
// wait for such a post. Everything else on the test's thread; tasks run on the thread that
// calls advance() or runPending(), with no lock held.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "app/main_queue.h"

namespace tessary {

class ManualClockQueue final : public MainQueue {
 public:
  void post(std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      posted_.push_back(std::move(task));
    }
    postedChanged_.notify_all();
  }

  TaskId postAfter(Duration delay, std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    const TaskId id = nextId_++;
    const Duration due = now_ + std::max(delay, Duration::zero());
    delayed_.emplace(Key{due, id}, std::move(task));
    dueTimes_.emplace(id, due);
    return id;
  }

  void cancel(TaskId id) override {
    std::lock_guard lock(mutex_);
    const auto found = dueTimes_.find(id);
    if (found == dueTimes_.end()) return;
    delayed_.erase(Key{found->second, id});
    dueTimes_.erase(found);
  }

  // The time the clock has advanced since the queue was made.
  Duration now() const {
    std::lock_guard lock(mutex_);
    return now_;
  }

  // Moves the clock forward by `by`, running what becomes due on the way (see above) and
  // what the tasks post. Returns how many tasks ran.
  std::size_t advance(Duration by) {
    Duration target;
    {
      std::lock_guard lock(mutex_);
      target = now_ + std::max(by, Duration::zero());
    }
    std::size_t ran = 0;
    for (;;) {
      ran += runPosted();
      std::function<void()> task = takeDelayedUpTo(target);
      if (!task) break;
      task();
      ++ran;
    }
    std::lock_guard lock(mutex_);
    now_ = target;
    return ran;
  }

  // Runs the posted tasks, those they post, and the delayed tasks due now, without moving the
  // clock. Returns how many ran.
  std::size_t runPending() { return advance(Duration::zero()); }

  std::size_t pendingPostedCount() const {
    std::lock_guard lock(mutex_);
    return posted_.size();
  }
  std::size_t pendingDelayedCount() const {
    std::lock_guard lock(mutex_);
    return delayed_.size();
  }

  // Waits until at least `count` posted tasks are pending; false when `timeout` passed first.
  bool waitForPosted(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return postedChanged_.wait_for(lock, timeout, [&] { return posted_.size() >= count; });
  }

 private:
  using Key = std::pair<Duration, TaskId>;

  std::size_t runPosted() {
    std::size_t ran = 0;
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (posted_.empty()) return ran;
        task = std::move(posted_.front());
        posted_.pop_front();
      }
      task();
      ++ran;
    }
  }

  // The earliest delayed task due at or before target; moves the clock to its time.
  std::function<void()> takeDelayedUpTo(Duration target) {
    std::lock_guard lock(mutex_);
    if (delayed_.empty() || delayed_.begin()->first.first > target) return {};
    auto node = delayed_.extract(delayed_.begin());
    dueTimes_.erase(node.key().second);
    now_ = std::max(now_, node.key().first);
    return std::move(node.mapped());
  }

  mutable std::mutex mutex_;
  std::condition_variable postedChanged_;
  std::deque<std::function<void()>> posted_;
  std::map<Key, std::function<void()>> delayed_;
  std::unordered_map<TaskId, Duration> dueTimes_;
  Duration now_{};
  TaskId nextId_ = 1;
};

}  // namespace tessary
