// RunLoop on Linux: poll(2) on an eventfd that post() and stop() write to, and on the
// optional signalfd, with a timeout until the next delayed task is due.
#include "app/run_loop.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <system_error>

#include "base/system_error.h"

namespace tessary {
namespace {

// The longest delay kept, as the Qt main queue keeps it (a timer interval is an int of
// milliseconds, about 24.8 days): a longer one would overflow the clock's time point.
constexpr MainQueue::Duration kMaxDelay = std::chrono::milliseconds(INT_MAX);

}  // namespace

RunLoop::RunLoop() : wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (!wake_.valid()) throwSystemError(errno);
}

void RunLoop::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(task));
  }
  const std::uint64_t one = 1;
  // Fails only when the counter is saturated, and then the loop is awake anyway.
  [[maybe_unused]] const ssize_t written = ::write(wake_.get(), &one, sizeof one);
}

MainQueue::TaskId RunLoop::postAfter(Duration delay, std::function<void()> task) {
  const TimePoint due =
      std::chrono::steady_clock::now() + std::clamp(delay, Duration::zero(), kMaxDelay);
  std::lock_guard lock(mutex_);
  const TaskId id = nextId_++;
  delayed_.emplace(Key{due, id}, std::move(task));
  dueTimes_.emplace(id, due);
  return id;
}

void RunLoop::cancel(TaskId id) {
  std::lock_guard lock(mutex_);
  const auto found = dueTimes_.find(id);
  if (found == dueTimes_.end()) return;
  delayed_.erase(Key{found->second, id});
  dueTimes_.erase(found);
}

void RunLoop::stop() noexcept {
  stopRequested_.store(true);
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake_.get(), &one, sizeof one);
}

void RunLoop::stopOnSignals(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : signals) sigaddset(&set, signal);
  FileDescriptor fd(::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
  if (!fd.valid()) throwSystemError(errno);
  if (const int error = ::pthread_sigmask(SIG_BLOCK, &set, nullptr); error != 0) throwSystemError(error);
  signals_ = std::move(fd);
}

void RunLoop::run() {
  for (;;) {
    if (stopRequested_.exchange(false)) return;
    runReadyTasks();
    if (stopRequested_.exchange(false)) return;
    waitForWork();
  }
}

std::size_t RunLoop::runUntilIdle() {
  std::size_t total = 0;
  while (const std::size_t ran = runReadyTasks()) total += ran;
  drainWakeUps();
  return total;
}

std::size_t RunLoop::runReadyTasks() {
  std::size_t ran = 0;
  std::size_t budget = 0;
  {
    std::lock_guard lock(mutex_);
    budget = posted_.size();
  }
  for (; budget > 0 && !stopRequested_.load(); --budget) {
    std::function<void()> task = takePosted();
    if (!task) break;
    task();
    ++ran;
  }
  const TimePoint now = std::chrono::steady_clock::now();
  while (!stopRequested_.load()) {
    std::function<void()> task = takeDue(now);
    if (!task) break;
    task();
    ++ran;
  }
  return ran;
}

std::function<void()> RunLoop::takePosted() {
  std::lock_guard lock(mutex_);
  if (posted_.empty()) return {};
  std::function<void()> task = std::move(posted_.front());
  posted_.pop_front();
  return task;
}

std::function<void()> RunLoop::takeDue(TimePoint now) {
  std::lock_guard lock(mutex_);
  if (delayed_.empty() || delayed_.begin()->first.first > now) return {};
  auto node = delayed_.extract(delayed_.begin());
  dueTimes_.erase(node.key().second);
  return std::move(node.mapped());
}

void RunLoop::waitForWork() {
  int timeoutMs = -1;
  {
    std::lock_guard lock(mutex_);
    if (!posted_.empty()) {
      timeoutMs = 0;
    } else if (!delayed_.empty()) {
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
          delayed_.begin()->first.first - std::chrono::steady_clock::now());
      timeoutMs = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, INT_MAX));
    }
  }
  pollfd fds[2] = {{wake_.get(), POLLIN, 0}, {signals_.get(), POLLIN, 0}};
  const nfds_t count = signals_.valid() ? 2 : 1;
  if (::poll(fds, count, timeoutMs) <= 0) return;  // timeout, or EINTR: the next turn looks again
  if (fds[0].revents != 0) drainWakeUps();
  if (count == 2 && fds[1].revents != 0) {
    signalfd_siginfo info;
    while (::read(signals_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      stopRequested_.store(true);
    }
  }
}

void RunLoop::drainWakeUps() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t read = ::read(wake_.get(), &count, sizeof count);
}

}  // namespace tessary
