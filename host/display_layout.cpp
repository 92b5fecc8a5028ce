// Conversion of monitor rectangles into the screens of the layout engine.
#include "host/display_layout.h"

#include <algorithm>

namespace tessary::host {
namespace {

// The common part of two rectangles, or nothing when they merely touch. The negated comparisons
// also turn away NaN.
std::optional<Rect> intersection(const Rect& a, const Rect& b) {
  const double minX = std::max(a.minX(), b.minX());
  const double minY = std::max(a.minY(), b.minY());
  const double maxX = std::min(a.maxX(), b.maxX());
  const double maxY = std::min(a.maxY(), b.maxY());
  if (!(maxX > minX) || !(maxY > minY)) return std::nullopt;
  return Rect{{minX, minY}, {maxX - minX, maxY - minY}};
}

// A rectangle of the X screen (y down) in the window-system convention of the layout engine:
// origin at the bottom left of the primary monitor, y up.
Rect flipped(const Rect& r, const Rect& primary) {
  // With a primary monitor 1080 high, a monitor 1024 high whose top is level with it gets y = 1080
  // - 1024 = 56.
  return {{r.minX() - primary.minX(), primary.maxY() - r.maxY()}, r.size};
}

Screen screenOf(std::size_t index, const DisplayLayout& layout, const Rect& primary) {
  return {flipped(layout.monitors[index], primary), flipped(usableAreaOf(layout, index), primary)};
}

}  // namespace

std::size_t primaryIndexOf(const DisplayLayout& layout) {
  return layout.primary < layout.monitors.size() ? layout.primary : 0;
}

// The index must be below the number of monitors; it is not checked.
Rect usableAreaOf(const DisplayLayout& layout, std::size_t index) {
  const Rect& monitor = layout.monitors[index];
  std::optional<Rect> area = layout.workArea;
  // Areas are paired with monitors by index, so a list of another length is ignored in favour of
  // the shared work area.
  if (layout.usableAreas.size() == layout.monitors.size()) area = layout.usableAreas[index];
  if (!area) return monitor;
  // An area that misses the monitor altogether yields the whole monitor, not an empty rectangle.
  return intersection(monitor, *area).value_or(monitor);
}

// The primary monitor comes first, the others keep their order.
std::vector<Screen> screensOf(const DisplayLayout& layout) {
  std::vector<Screen> screens;
  if (layout.monitors.empty()) return screens;
  const std::size_t primary = primaryIndexOf(layout);
  const Rect& primaryRect = layout.monitors[primary];
  screens.push_back(screenOf(primary, layout, primaryRect));
  for (std::size_t i = 0; i < layout.monitors.size(); ++i) {
    if (i != primary) screens.push_back(screenOf(i, layout, primaryRect));
  }
  return screens;
}

DisplayLayout FallbackDisplay::displayLayout() {
  DisplayLayout layout = own_->displayLayout();
  if (!layout.monitors.empty()) return layout;
  layout = fallback_->displayLayout();
  // Without the shared work area, usableAreaOf gives whole monitors unless the layout has an area
  // for each.
  if (layout.monitors.size() > 1) layout.workArea.reset();
  return layout;
}

// Relative to the primary monitor with y down, unlike flipped(). An unknown index counts as the
// primary and gives (0, 0); a monitor left of the primary gets a negative x.
Point monitorOrigin(const DisplayLayout& layout, long long index) {
  if (layout.monitors.empty()) return {};
  const std::size_t primary = primaryIndexOf(layout);
  const Rect& primaryRect = layout.monitors[primary];
  const bool known = index >= 0 && static_cast<unsigned long long>(index) < layout.monitors.size();
  const Rect& monitor = known ? layout.monitors[static_cast<std::size_t>(index)] : primaryRect;
  return {monitor.minX() - primaryRect.minX(), monitor.minY() - primaryRect.minY()};
}

}  // namespace tessary::host
