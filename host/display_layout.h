// The monitors of an X screen as the window system reports them (pixels, origin at the top
// left of the screen, y downwards) and their conversion to the screens of the layout engine
// (origin at the bottom left of the primary display, y upwards). Pure; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/geometry.h"
#include "core/screens.h"

namespace tessary::host {

struct DisplayLayout {
  std::vector<Rect> monitors;   // in the window system's order, which desktops number by
  std::size_t primary = 0;      // index into monitors
  std::optional<Rect> workArea; // the part of the screen that windows and icons may use

  friend bool operator==(const DisplayLayout&, const DisplayLayout&) = default;
};

// The screens, the primary one first, the others in their order; each visibleFrame is its
// monitor cut down to the work area (the whole monitor when there is no work area or it
// leaves nothing of the monitor). Empty when there is no monitor.
std::vector<Screen> screensOf(const DisplayLayout& layout);

// The part of monitor (a rectangle of layout's monitors) that icons may use: the monitor cut
// down to the work area, the whole monitor when there is no work area or it leaves nothing of
// the monitor. X screen pixels.
Rect usableAreaOf(const DisplayLayout& layout, const Rect& monitor);

// The top-left corner of monitor index in desktop coordinates (origin at the top left of the
// primary monitor, y downwards); the primary monitor's corner for an index out of range.
Point monitorOrigin(const DisplayLayout& layout, long long index);

// The source of the display layout, read afresh on every call.
class DisplayLayoutReading {
 public:
  virtual ~DisplayLayoutReading() = default;
  DisplayLayoutReading() = default;
  DisplayLayoutReading(const DisplayLayoutReading&) = delete;
  DisplayLayoutReading& operator=(const DisplayLayoutReading&) = delete;

  // The current layout; no monitors when the display cannot be reached. Never fails.
  // Main thread.
  virtual DisplayLayout displayLayout() = 0;
};

}  // namespace tessary::host
