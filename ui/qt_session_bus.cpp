#include "ui/qt_session_bus.h"

#include <poll.h>

#include <cerrno>
#include <chrono>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

namespace tessary {

QtSessionBus::QtSessionBus(SessionBus& bus, QObject* parent)
    : QObject(parent),
      bus_(bus),
      read_(bus.fd(), QSocketNotifier::Read),
      write_(bus.fd(), QSocketNotifier::Write) {
  due_.setSingleShot(true);
  connect(&read_, &QSocketNotifier::activated, this, [this] { process(); });
  connect(&write_, &QSocketNotifier::activated, this, [this] { process(); });
  connect(&due_, &QTimer::timeout, this, [this] { process(); });
  // Whatever ran in this turn (a reply sent, a signal emitted) may have queued output.
  connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
          [this] { rearm(); });
  rearm();
}

void QtSessionBus::process() {
  if (broken_) return;
  try {
    bus_.processPending();
  } catch (const BusError& error) {
    // EBUSY: called again from an event loop that a handler runs; the outer call goes on.
    if (error.code != EBUSY) broken_ = true;
  }
  rearm();
}

void QtSessionBus::rearm() {
  if (broken_) {
    read_.setEnabled(false);
    write_.setEnabled(false);
    due_.stop();
    return;
  }
  try {
    write_.setEnabled((bus_.events() & POLLOUT) != 0);
    if (const std::optional<std::chrono::microseconds> wait = bus_.timeout()) {
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wait).count();
      // A timer interval is an int of milliseconds.
      due_.start(static_cast<int>(std::min<long long>(ms, 24LL * 3600 * 1000)));
    } else {
      due_.stop();
    }
  } catch (const BusError&) {
    broken_ = true;
    rearm();
  }
}

}  // namespace tessary
