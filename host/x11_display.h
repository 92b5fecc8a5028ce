// The display layout of the running X server: monitors from XRandR (with the primary
// output), the work area from the window manager's _NET_WORKAREA.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "host/display_layout.h"

namespace tessary::host {

class X11Display final : public DisplayLayoutReading {
 public:
  // displayName as for XOpenDisplay; empty means $DISPLAY.
  explicit X11Display(std::string displayName = {}) : displayName_(std::move(displayName)) {}

  // Opens the display for this one reading and closes it again; no monitors when it cannot
  // be opened. Main thread.
  DisplayLayout displayLayout() override;

 private:
  std::string displayName_;
};

// Whether the X display of displayName (as for XOpenDisplay; empty: $DISPLAY) opens; it is
// closed again at once. Main thread.
bool x11DisplayOpens(const std::string& displayName);

// The resolution Qt 5 programs on the X server lay their fonts out at: the "Xft.dpi" resource
// when it is set, else the screen's height in pixels per inch; nothing when the display
// cannot be opened or reports no size. Opens its own connection. Main thread.
std::optional<double> x11FontDpi(const std::string& displayName = {});

}  // namespace tessary::host
