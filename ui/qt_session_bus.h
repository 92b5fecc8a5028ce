// QtSessionBus: a session bus connection driven by Qt's event loop. A socket notifier reads
// what arrives, another (on only while sd-bus has output queued) writes, and a timer fires
// when sd-bus has something due (a call's timeout, a message already read); all three are
// armed again before the event loop sleeps. Main thread; the QCoreApplication must exist.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include "base/session_bus.h"

namespace tessary {

class QtSessionBus final : public QObject {
 public:
  // bus must outlive this. Throws BusError when the connection is closed already.
  explicit QtSessionBus(SessionBus& bus, QObject* parent = nullptr);

  // False once the connection broke (it is no longer watched then).
  bool connected() const { return !broken_; }

 private:
  void process();
  void rearm();

  SessionBus& bus_;
  QSocketNotifier read_;
  QSocketNotifier write_;
  QTimer due_;
  bool broken_ = false;
};

}  // namespace tessary
