// A desktop surface: what draws the icons and keeps their positions. The desktop host runs
// the protocol's scripts on one; the embedded default is the simulated desktop, real Linux
// desktops are further surfaces behind the same interface.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/geometry.h"
#include "core/screens.h"

namespace tessary::host {

class DesktopSurface : public ScreenListing {
 public:
  // The POSIX paths of the items the desktop shows, in its order; a folder's or a disk's
  // path ends with "/". Throws std::system_error or FinderDesktopError::scriptFailed when the
  // surface cannot be read.
  virtual std::vector<std::string> itemPaths() = 0;

  // The desktop point of the item at path: its stored point, or unplacedPosition when it was
  // never placed; nothing when path names no desktop item. Throws like itemPaths().
  virtual std::optional<Point> position(const std::string& path) = 0;

  // Moves the icons at the given paths, in order, as one batch (a desktop that must reload
  // to show new positions reloads once). A path that names no desktop item is refused and
  // skipped. Throws like itemPaths() when the positions cannot be stored.
  virtual void setPositions(const std::vector<std::pair<std::string, Point>>& placements) = 0;

  // A short name of the backend ("simulated", "nemo", ...), for status output.
  virtual std::string name() const = 0;
};

}  // namespace tessary::host
