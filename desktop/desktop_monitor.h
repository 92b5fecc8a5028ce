// DesktopMonitor: watches the Desktop folder with inotify and calls back whenever one of its
// directory entries changes (an entry created, deleted, moved in, out or within, the folder's
// attributes changed, the folder itself deleted, moved or unmounted). It does not say what
// changed. It also tells the date-added record which entries were created in, or moved into,
// the folder.
//
// Threading: construct, start() and stop() on one thread (the main thread). While watching,
// the monitor owns one thread of its own, its serial queue: it reads the events and calls
// onChange there, once per delivery (the events read in one go), never on the caller's thread.
// onChange must hop to its own thread itself. A stopped or released monitor never calls
// onChange again; stop() may be called from inside onChange.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "core/log.h"
#include "core/url.h"
#include "desktop/desktop_arrivals.h"

namespace tessary {

class DesktopMonitor {
 public:
  // Fills the fields; nothing is opened or watched yet. arrivals may be null.
  DesktopMonitor(URL desktopURL, std::function<void()> onChange, std::shared_ptr<LogSink> log,
                 std::shared_ptr<DesktopArrivalRecording> arrivals);
  // Stops watching first.
  ~DesktopMonitor();
  DesktopMonitor(const DesktopMonitor&) = delete;
  DesktopMonitor& operator=(const DesktopMonitor&) = delete;

  // Begins watching; does nothing when already watching. A folder that cannot be watched is
  // logged with the errno and leaves the monitor idle; the caller is not told.
  void start();
  // Stops watching and returns once a delivery that is running has finished (from inside
  // onChange it returns at once; the thread ends after onChange returns). Idle: nothing.
  void stop();

  bool isWatching() const { return static_cast<bool>(session_); }
  const URL& desktopURL() const { return desktopURL_; }

 private:
  struct Session;

  URL desktopURL_;
  std::shared_ptr<const std::function<void()>> onChange_;
  std::shared_ptr<LogSink> log_;
  std::shared_ptr<DesktopArrivalRecording> arrivals_;
  // Present exactly while watching; shared with the monitor's thread, which keeps it (and so
  // the descriptors) alive until its last delivery has returned.
  std::shared_ptr<Session> session_;
  std::thread thread_;
};

}  // namespace tessary
