// Whether the tray application has a display to show its windows on, found before Qt is
// started: without one, Qt's platform plugin would abort the program. Qt-free, so the tray
// program asks it before it starts Qt.
#pragma once

#include <functional>
#include <string>

namespace tessary {

// What the choice of Qt's platform depends on.
struct DisplayVariables {
  std::string qtPlatform;      // QT_QPA_PLATFORM: alternatives separated by ";"
  std::string display;         // DISPLAY
  std::string waylandDisplay;  // WAYLAND_DISPLAY
  std::string runtimeDir;      // XDG_RUNTIME_DIR

  static DisplayVariables current();
};

struct DisplayProbes {
  std::function<bool(const std::string& display)> xDisplayOpens;
  std::function<bool(const std::string& path)> socketExists;
};

// True when one of the platforms Qt would try works: xcb with an X display that opens,
// wayland with the compositor's socket there, or a platform that needs no display
// (offscreen, minimal, vnc...). Without QT_QPA_PLATFORM Qt tries wayland, then xcb.
bool graphicalDisplayFound(const DisplayVariables& variables, const DisplayProbes& probes);

// The probes of this system: Xlib, and the file system.
DisplayProbes systemDisplayProbes();

// The one line the tray application says when there is none, without "\n".
inline constexpr const char* kNoDisplayMessage =
    "tessary: no graphical display was found (no X display or Wayland compositor to connect "
    "to); the command line works without one: tessary --help";

}  // namespace tessary
