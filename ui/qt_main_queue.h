// The main queue on Qt's event loop: post() queues a call to a QObject that lives in the
// main thread; postAfter() starts a single-shot QTimer, which runs on Qt's monotonic clock.
// Tasks still waiting when the queue is destroyed never run.
#pragma once

#include <map>
#include <memory>

#include <QObject>
#include <QTimer>

#include "app/main_queue.h"

namespace tessary {

class QtMainQueue final : public MainQueue {
 public:
  // REQUIRES: constructed on the thread that runs the Qt event loop.
  QtMainQueue();
  ~QtMainQueue() override;

  // Any thread.
  void post(std::function<void()> task) override;
  // Main thread. A negative delay counts as none; delays are rounded up to milliseconds.
  TaskId postAfter(Duration delay, std::function<void()> task) override;
  // Main thread.
  void cancel(TaskId id) override;

 private:
  std::unique_ptr<QObject> context_;
  std::map<TaskId, std::unique_ptr<QTimer>> timers_;
  TaskId nextId_ = 1;
};

}  // namespace tessary
