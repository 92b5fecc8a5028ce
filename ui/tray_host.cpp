// The StatusNotifierItem watcher asked over the session bus.
#include "ui/tray_host.h"

#include <chrono>

#include "base/session_bus.h"

namespace tessary {

bool trayHostShowsMenus() {
  try {
    SessionBus bus = SessionBus::connect();
    const BusMessage reply = bus.callMethod(
        {"org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
         "org.freedesktop.DBus.Properties", "Get"},
        std::chrono::seconds(2), "ss", "org.kde.StatusNotifierWatcher",
        "IsStatusNotifierHostRegistered");
    // Properties.Get wraps its value in a variant, hence "v" before "b". sd-bus stores a boolean
    // as a whole int, so reading into a bool would write past it.
    int registered = 0;
    busRead(reply, "v", "b", &registered);
    return registered != 0;
  } catch (const BusError&) {
    return false;
  }
}

}  // namespace tessary
