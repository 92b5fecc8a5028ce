// The monitors of a display as the window system or the desktop reports them (pixels, origin
// at the top left of the screen, y downwards) and their conversion to the screens of the
// layout engine (origin at the bottom left of the primary display, y upwards). Pure; any
// thread.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/geometry.h"
#include "core/screens.h"

namespace tessary::host {

struct DisplayLayout {
  std::vector<Rect> monitors;   // in the window system's order, which desktops number by
  std::size_t primary = 0;      // index into monitors
  std::optional<Rect> workArea; // the part of the screen that windows and icons may use
  // The part of each monitor that icons may use, in monitors' order, where the desktop
  // reports one for every monitor; then workArea does not count.
  std::vector<Rect> usableAreas;

  friend bool operator==(const DisplayLayout&, const DisplayLayout&) = default;
};

// The screens, the primary one first, the others in their order; each visibleFrame is its
// monitor's usable area. Empty when there is no monitor.
std::vector<Screen> screensOf(const DisplayLayout& layout);

// The index of layout's primary monitor: the first one when primary is out of range.
// REQUIRES: layout has a monitor.
std::size_t primaryIndexOf(const DisplayLayout& layout);

// The part of monitor index (< layout.monitors.size()) that icons may use: the monitor cut
// down to its usable area, else to the work area; the whole monitor when there is neither or
// it leaves nothing of the monitor. Screen pixels.
Rect usableAreaOf(const DisplayLayout& layout, std::size_t index);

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

// The layout of a desktop's own source (its compositor, its shell), else the one of the
// window system: X11 under Xwayland, whose single work area spans all monitors and so counts
// only while there is one monitor.
class FallbackDisplay final : public DisplayLayoutReading {
 public:
  FallbackDisplay(std::unique_ptr<DisplayLayoutReading> own,
                  std::unique_ptr<DisplayLayoutReading> fallback)
      : own_(std::move(own)), fallback_(std::move(fallback)) {}

  // The own source's layout when it has a monitor; else the fallback's. Main thread.
  DisplayLayout displayLayout() override;

 private:
  std::unique_ptr<DisplayLayoutReading> own_;
  std::unique_ptr<DisplayLayoutReading> fallback_;
};

}  // namespace tessary::host
