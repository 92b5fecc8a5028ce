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

void RunLoop::addSource(RunLoopSource& source) { sources_.push_back(&source); }

void RunLoop::removeSource(RunLoopSource& source) { std::erase(sources_, &source); }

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
  // The sources after the wake-up descriptor and the signals, each with the time it is due.
  std::vector<pollfd> fds = {{wake_.get(), POLLIN, 0}, {signals_.get(), POLLIN, 0}};
  std::vector<std::optional<TimePoint>> sourceDue;
  const TimePoint before = std::chrono::steady_clock::now();
  for (RunLoopSource* source : sources_) {
    fds.push_back({source->fd(), source->events(), 0});
    std::optional<TimePoint> due;
    if (const std::optional<std::chrono::microseconds> wait = source->timeout()) {
      due = before + *wait;
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wait).count();
      const int capped = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(ms, 0, INT_MAX));
      timeoutMs = timeoutMs < 0 ? capped : std::min(timeoutMs, capped);
    }
    sourceDue.push_back(due);
  }
  // A missing signalfd is polled as -1, which poll skips.
  const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
  if (ready < 0) return;  // EINTR: the next turn looks again
  if (fds[0].revents != 0) drainWakeUps();
  if (signals_.valid() && fds[1].revents != 0) {
    signalfd_siginfo info;
    while (::read(signals_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      stopRequested_.store(true);
    }
  }
  // A source removed by another's dispatch is not dispatched.
  const std::vector<RunLoopSource*> polled = sources_;
  const TimePoint after = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < polled.size(); ++i) {
    const bool due = sourceDue[i] && *sourceDue[i] <= after;
    if ((fds[i + 2].revents != 0 || due) && std::find(sources_.begin(), sources_.end(), polled[i]) != sources_.end()) {
      polled[i]->dispatch();
    }
  }
}

void RunLoop::drainWakeUps() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t read = ::read(wake_.get(), &count, sizeof count);
}

}  // namespace tessary
