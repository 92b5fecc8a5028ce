// The view of a desktop surface, for pictures and dumps. Calling thread.
#include "host/desktop_surface.h"

namespace tessary::host {

DesktopView viewOf(DesktopSurface& surface) {
  DesktopView view;
  const std::vector<std::string> paths = surface.itemPaths();
  const std::vector<std::optional<Point>> points = surface.positions(paths);
  view.items.reserve(paths.size());
  for (std::size_t i = 0; i < paths.size() && i < points.size(); ++i) {
    if (points[i]) view.items.push_back({paths[i], *points[i]});
  }
  view.screens = surface.screens();
  return view;
}

}  // namespace tessary::host
