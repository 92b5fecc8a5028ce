// Runs the Qt event loop until a condition holds or a generous deadline passes. Main thread.
#pragma once

#include <functional>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

namespace tessary::testing {

inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 20'000) {
  QDeadlineTimer deadline(milliseconds);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Lets every call already queued run, and those they queue in turn.
inline void drainEvents() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace tessary::testing
