// QtMainQueue: QMetaObject::invokeMethod with a queued connection keeps posting order for
// one receiver, and is safe from any thread.
#include "ui/qt_main_queue.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace tessary {

QtMainQueue::QtMainQueue() : context_(std::make_unique<QObject>()) {}

QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::post(std::function<void()> task) {
  QMetaObject::invokeMethod(context_.get(), std::move(task), Qt::QueuedConnection);
}

MainQueue::TaskId QtMainQueue::postAfter(Duration delay, std::function<void()> task) {
  const TaskId id = nextId_++;
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
  const auto interval = static_cast<int>(
      std::clamp<long long>(milliseconds, 0, std::numeric_limits<int>::max()));
  auto timer = std::make_unique<QTimer>();
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer.get(), &QTimer::timeout, context_.get(),
                   [this, id, task = std::move(task)] {
                     // The task may post or cancel; the timer is gone from the table first,
                     // and is deleted once control is back in the event loop.
                     auto found = timers_.find(id);
                     if (found == timers_.end()) return;
                     found->second.release()->deleteLater();
                     timers_.erase(found);
                     task();
                   });
  timer->start(interval);
  timers_.emplace(id, std::move(timer));
  return id;
}

void QtMainQueue::cancel(TaskId id) { timers_.erase(id); }

}  // namespace tessary
