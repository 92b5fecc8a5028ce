// A desktop surface: what draws the icons and keeps their positions. The desktop host runs
// the protocol's scripts on one; the embedded default is the simulated desktop, real Linux
// desktops are further surfaces behind the same interface.
//
// Paths: a surface lists a folder or a disk with a final "/", while a script names every
// item by its path without one (as an alias literal writes it). A surface matches a path to
// an item by itemKey(), so both forms name the same item.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/geometry.h"
#include "core/screens.h"

namespace tessary::host {

// The path without the "/" at its end (the root stays "/"): the form by which items are
// matched.
inline std::string_view itemKey(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

class DesktopSurface : public ScreenListing {
 public:
  // The POSIX paths of the items the desktop shows, in its order; a folder's or a disk's
  // path ends with "/". Throws std::system_error or FinderDesktopError::scriptFailed when the
  // surface cannot be read.
  virtual std::vector<std::string> itemPaths() = 0;

  // The desktop point of the item at path: its stored point, or unplacedPosition when it was
  // never placed; nothing when path names no desktop item. Throws like itemPaths().
  virtual std::optional<Point> position(const std::string& path) = 0;

  // position() of each path, in order, read as one batch (a surface that keeps its state in
  // a file reads it once). Throws like itemPaths().
  virtual std::vector<std::optional<Point>> positions(const std::vector<std::string>& paths) {
    std::vector<std::optional<Point>> out;
    out.reserve(paths.size());
    for (const std::string& path : paths) out.push_back(position(path));
    return out;
  }

  // Moves the icons at the given paths, in order, as one batch (a desktop that must reload
  // to show new positions reloads once). A path that names no desktop item is refused and
  // skipped. Throws like itemPaths() when the positions cannot be stored.
  virtual void setPositions(const std::vector<std::pair<std::string, Point>>& placements) = 0;

  // A short name of the backend ("simulated", "nemo", ...), for status output.
  virtual std::string name() const = 0;

  // The operations above as a script sees them. A script makes each path into an alias
  // first, and a path with nothing at it cannot be one; so only the items that exist count
  // (a symbolic link does by itself, also when what it points to is gone). The defaults ask the file system (pathsExist)
  // around the operations above; a surface that lists its folders anyway may answer from
  // that same listing.

  // itemPaths() without the items that do not exist. Throws like itemPaths().
  virtual std::vector<std::string> existingItemPaths();

  // existingItemPaths() as one text, separator between two paths (a surface that lists its
  // folders itself may write it without a string per path). Throws like itemPaths().
  virtual std::string existingItemPathsText(char separator);

  // positions() of each path, in order; nothing for a path that does not exist, which the
  // surface is then not asked about. Throws like itemPaths().
  virtual std::vector<std::optional<Point>> existingPositions(
      const std::vector<std::string>& paths);

  // setPositions() of the placements whose paths exist, the others skipped (the surface is
  // not called when none exists). Throws like setPositions().
  virtual void setExistingPositions(const std::vector<std::pair<std::string, Point>>& placements);
};

// Whether something exists at each of many paths, in order, as pathsExist answers.
using PathsExistence = std::function<std::vector<bool>(const std::vector<std::string>& paths)>;

// The paths in one text, separator between two of them.
std::string joinedPaths(const std::vector<std::string>& paths, char separator);

// What the default existing... operations do, with existence asked of `exists` (called once)
// instead of the file system. Throw like the surface's operations.
std::vector<std::string> itemPathsThatExist(DesktopSurface& surface, const PathsExistence& exists);
std::vector<std::optional<Point>> positionsOfExisting(DesktopSurface& surface,
                                                      const std::vector<std::string>& paths,
                                                      const PathsExistence& exists);
void placeExisting(DesktopSurface& surface,
                   const std::vector<std::pair<std::string, Point>>& placements,
                   const PathsExistence& exists);

// Everything a picture or a dump of a desktop shows: its displays and its items, in the
// surface's order, each with the point it reads as (unplacedPosition when never placed).
struct DesktopItemView {
  std::string path;
  Point position;

  friend bool operator==(const DesktopItemView&, const DesktopItemView&) = default;
};

struct DesktopView {
  std::vector<Screen> screens;
  std::vector<DesktopItemView> items;

  friend bool operator==(const DesktopView&, const DesktopView&) = default;
};

// Reads the view of a surface: its items, their positions in one batch, its screens. Throws
// like itemPaths(). An item that vanishes between the listing and the read is left out.
DesktopView viewOf(DesktopSurface& surface);

}  // namespace tessary::host
