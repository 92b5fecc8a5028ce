// The view of a desktop surface, for pictures and dumps, and the scripts' operations on any
// surface, with existence asked around them. Calling thread.
#include "host/desktop_surface.h"

#include <algorithm>

#include "host/path_existence.h"

namespace tessary::host {

DesktopView viewOf(DesktopSurface& surface) {
  DesktopView view;
  const std::vector<std::string> paths = surface.itemPaths();
  const std::vector<std::optional<Point>> points = surface.positions(paths);
  view.items.reserve(paths.size());
  // Paths and points belong together by index; the second bound guards against an answer shorter
  // than the question. Items without a position are left out of the view.
  for (std::size_t i = 0; i < paths.size() && i < points.size(); ++i) {
    if (points[i]) view.items.push_back({paths[i], *points[i]});
  }
  view.screens = surface.screens();
  return view;
}

// The separator stands only between paths, so "a" and "b" give "a,b" and an empty list gives an
// empty text. Nothing is escaped: a path containing the separator cannot be told apart afterwards.
std::string joinedPaths(const std::vector<std::string>& paths, char separator) {
  std::size_t length = 0;
  for (const std::string& path : paths) length += path.size() + 1;
  std::string out;
  out.reserve(length);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) out.push_back(separator);
    out.append(paths[i]);
  }
  return out;
}

// Asks about all items in one call, by their itemKey, but returns the surface's own paths in their
// order.
std::vector<std::string> itemPathsThatExist(DesktopSurface& surface, const PathsExistence& exists) {
  std::vector<std::string> paths = surface.itemPaths();
  std::vector<std::string> keys;
  keys.reserve(paths.size());
  for (const std::string& path : paths) keys.emplace_back(itemKey(path));
  const std::vector<bool> existing = exists(keys);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // An answer that is too short counts as "does not exist" for the rest.
    if (i >= existing.size() || !existing[i]) continue;
    // Closes the gaps in place: with the second of three missing, the third moves to index 1 and
    // the resize leaves two. The test avoids moving a string onto itself.
    if (kept != i) paths[kept] = std::move(paths[i]);
    ++kept;
  }
  paths.resize(kept);
  return paths;
}

// The result has one entry per path, in the order of paths. Empty ones stand for files that do not
// exist and for items the surface has no position for.
std::vector<std::optional<Point>> positionsOfExisting(DesktopSurface& surface,
                                                      const std::vector<std::string>& paths,
                                                      const PathsExistence& exists) {
  const std::vector<bool> existing = exists(paths);
  const auto existsAt = [&](std::size_t i) { return i < existing.size() && existing[i]; };
  std::size_t existingCount = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) existingCount += existsAt(i) ? 1 : 0;
  // With nothing to filter, the caller's list goes to the surface without a copy. An empty list
  // also takes this way, as 0 equals 0.
  if (existingCount == paths.size()) {
    std::vector<std::optional<Point>> points = surface.positions(paths);
    // Keeps one entry per path even if the surface answers with fewer or more.
    points.resize(paths.size());
    return points;
  }
  std::vector<std::optional<Point>> out(paths.size());
  if (existingCount == 0) return out;
  std::vector<std::string> asked;
  asked.reserve(existingCount);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (existsAt(i)) asked.push_back(paths[i]);
  }
  const std::vector<std::optional<Point>> points = surface.positions(asked);
  // Runs through the shortened answer while i runs through paths. With b missing from a, b, c, the
  // surface is asked for a and c, and its answers 0 and 1 go to places 0 and 2.
  std::size_t next = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (!existsAt(i)) continue;
    if (next < points.size()) out[i] = points[next];
    ++next;
  }
  return out;
}

// Stores the positions of existing files in a single setPositions call, in the order given, and
// silently drops the others.
void placeExisting(DesktopSurface& surface,
                   const std::vector<std::pair<std::string, Point>>& placements,
                   const PathsExistence& exists) {
  std::vector<std::string> paths;
  paths.reserve(placements.size());
  for (const auto& placement : placements) paths.push_back(placement.first);
  const std::vector<bool> existing = exists(paths);
  const auto existsAt = [&](std::size_t i) { return i < existing.size() && existing[i]; };
  std::size_t existingCount = 0;
  for (std::size_t i = 0; i < placements.size(); ++i) existingCount += existsAt(i) ? 1 : 0;
  if (existingCount == placements.size()) {
    surface.setPositions(placements);
    return;
  }
  // Reached only when placements were given and none of their files exist; the surface is then not
  // called at all.
  if (existingCount == 0) return;
  std::vector<std::pair<std::string, Point>> kept;
  kept.reserve(existingCount);
  for (std::size_t i = 0; i < placements.size(); ++i) {
    if (existsAt(i)) kept.push_back(placements[i]);
  }
  surface.setPositions(kept);
}

// This and the members below bind the functions above to pathsExist; those take the check as a
// parameter, so another one can be passed in.
std::vector<std::string> DesktopSurface::existingItemPaths() {
  return itemPathsThatExist(*this, pathsExist);
}

std::string DesktopSurface::existingItemPathsText(char separator) {
  return joinedPaths(existingItemPaths(), separator);
}

std::vector<std::optional<Point>> DesktopSurface::existingPositions(
    const std::vector<std::string>& paths) {
  return positionsOfExisting(*this, paths, pathsExist);
}

void DesktopSurface::setExistingPositions(
    const std::vector<std::pair<std::string, Point>>& placements) {
  placeExisting(*this, placements, pathsExist);
}

}  // namespace tessary::host
