// The displays of a real desktop from Qt's QScreen list, converted to the window-system
// convention of core/screens.h (origin at the bottom left of the primary display, y up).
// Used only with a real-desktop backend; the simulated desktop lists its own display.
// Main thread.
#pragma once

#include <vector>

#include <QRect>

#include "core/screens.h"

namespace tessary {

// One display in Qt's coordinates: origin at the top left of the virtual desktop, y down.
struct QtScreenGeometry {
  QRect geometry;
  QRect availableGeometry;
};

// Converts the displays, the primary first: x' = x - primary.x and
// y' = (primary.y + primary.height) - (y + height). Pure.
std::vector<Screen> screensFromQt(const std::vector<QtScreenGeometry>& primaryFirst);

class QtScreenListing final : public ScreenListing {
 public:
  std::vector<Screen> screens() override;
};

}  // namespace tessary
