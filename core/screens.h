// The displays of the window system, as the desktop backend reports them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/cell_grid.h"
#include "core/geometry.h"

namespace tessary {

// One display. Both rectangles use the window system's convention: origin at the bottom
// left of the primary display, y upwards. visibleFrame is the part that icons may use
// (without top bar and dock). A desktop that rounds its icons to cells of its own grid on
// this display reports them in cells, in desktop coordinates (origin at the top left of the
// primary display, y downwards), as the positions are.
struct Screen {
  Rect frame;
  Rect visibleFrame;
  std::optional<CellGrid> cells{};

  friend bool operator==(const Screen&, const Screen&) = default;
};

// A rectangle of the window system's convention in desktop coordinates (origin at the top left
// of the primary display, y downwards), given the primary display's frame.
inline Rect desktopRectOf(const Rect& rect, const Rect& primaryFrame) {
  return {{rect.minX() - primaryFrame.minX(), primaryFrame.maxY() - rect.maxY()}, rect.size};
}

// The name of a display's geometry in the form X11 uses: "1920x1080+0+0", the frame's width x
// height and then its origin, each signed; whole numbers without a fraction. The layouts kept
// per geometry are found under it: the same frame always gives the same name.
std::string geometryName(const Screen& screen);

class ScreenListing {
 public:
  virtual ~ScreenListing() = default;
  ScreenListing() = default;
  ScreenListing(const ScreenListing&) = delete;
  ScreenListing& operator=(const ScreenListing&) = delete;

  // Returns the displays, the primary display (the one with the top bar) first; an empty
  // list when there is no display. Throws std::system_error only when the displays cannot be
  // read at all (a surface that keeps them in a state it cannot use), so that the cause is
  // told instead of a grid that cannot be made. Main thread.
  virtual std::vector<Screen> screens() = 0;
};

}  // namespace tessary
