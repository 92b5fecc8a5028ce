// DesktopMonitor: watches the Desktop folder with inotify and calls back whenever one of its
// directory entries changes (an entry created, deleted, moved in, out or within, the folder's
// attributes changed, the folder itself deleted, moved or unmounted). It does not say what
// changed. It also tells the date-added record which entries were created in, or moved into,
// the folder.
//
// Threading: the monitor belongs to one thread, its owner (the main thread), which constructs
// it and calls start(). While watching, the monitor owns one thread of its own, its serial
// queue: it reads the events and calls onChange there, once per delivery (the events read in
// one go), never on the owner's thread; onChange must hop to its own thread itself. stop() and
// isWatching() may be called from the owner's thread and from inside onChange, also at the
// same time (a lock guards the state both touch). The monitor may be released on the owner's
// thread, or from inside onChange when the owner no longer uses it. A stopped or released
// monitor never calls onChange again. If the monitor's thread fails for good, the failure is
// logged and nothing more is delivered; isWatching() stays true until stop().
#pragma once

#include <functional>
#include <memory>
#include <mutex>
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

  // Begins watching; does nothing when already watching. A folder that cannot be watched (a
  // path holding a NUL: EINVAL) is logged with the errno and leaves the monitor idle; the
  // caller is not told. Owner's thread only.
  void start();
  // Stops watching and returns once a delivery that is running has finished (from inside
  // onChange it returns at once; the thread ends after onChange returns). Idle: nothing.
  void stop();

  bool isWatching() const;
  const URL& desktopURL() const { return desktopURL_; }

 private:
  struct Session;

  URL desktopURL_;
  std::shared_ptr<const std::function<void()>> onChange_;
  std::shared_ptr<LogSink> log_;
  std::shared_ptr<DesktopArrivalRecording> arrivals_;
  // Guards session_ and thread_; never held while joining or while onChange runs.
  mutable std::mutex mutex_;
  // Present exactly while watching; shared with the monitor's thread, which keeps it (and so
  // the descriptors) alive until its last delivery has returned.
  std::shared_ptr<Session> session_;
  std::thread thread_;
};

}  // namespace tessary
