// The desktop as a person sees it, for `tessary show` and the demo: the primary display with
// its usable area and grid of slots, and every icon the desktop shows at its position, with
// its name and its rank in the queue (the planner's order over the inventory). Written as
// JSON, as an SVG picture (text written here), or as a small text map of the queue. Main
// thread.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/desktop_grid.h"
#include "core/desktop_model.h"
#include "core/localized_compare.h"
#include "core/screens.h"
#include "desktop/date_added_record.h"
#include "host/desktop_surface.h"

namespace tessary::cli {

struct SceneItem {
  std::string path;   // as the surface lists it: a folder's or a disk's ends with "/"
  std::string name;   // the last component of the path
  Point position;     // desktop point; unplacedPosition when never placed
  std::optional<std::size_t> rank;  // 1 for the first in the queue; none when not queued
  // The display whose queue ranks it: 0 the primary one, i + 1 the otherDisplays[i].
  std::size_t display = 0;
};

// One icon move that an arrangement would make now.
struct PlannedMove {
  std::string path;  // as the surface lists it
  std::string name;  // the last component of the path
  Point from;        // unplacedPosition when never placed
  Point to;
};

// A display besides the primary one (its rectangles in the window system's convention, as the
// primary display's), with the grid of its own queue when it holds one.
struct SceneDisplay {
  Screen screen;
  std::optional<DesktopGrid> grid;
};

struct DesktopScene {
  std::optional<Screen> display;  // the primary display
  std::vector<SceneDisplay> otherDisplays;  // the others, in the surface's order
  std::optional<DesktopGrid> grid;  // none when the display and settings make no grid
  std::vector<SceneItem> items;     // in the surface's order
  // The moves of an arrangement now, in queue order, when they were asked for and could be
  // worked out (a display with a grid and a readable Desktop folder).
  std::optional<std::vector<PlannedMove>> plan;
};

inline bool isPlaced(const SceneItem& item) { return !(item.position == unplacedPosition); }

// The items in queue order: by rank, then those without a rank in the surface's order.
std::vector<const SceneItem*> inQueueOrder(const std::vector<SceneItem>& items);

// The display's frame and usable area in desktop points (origin at the frame's top left, y
// down).
struct DesktopRects {
  Rect frame;
  Rect visible;
};
DesktopRects desktopRects(const Screen& display);

// Reads the surface and ranks its items (with settings.displays each, every display's queue
// ranked from 1 on its own, and an item in no queue has no rank). The inventory is the one an
// arrangement takes (the Desktop folder's visible entries with their dates from the record,
// then the other items the surface shows as volumes when settings.arrangeMountedVolumes), read
// without closing the record's pass, so nothing is written. Names order the queue's ties under
// names. A folder that cannot be read leaves every rank empty. With withPlan, also the moves
// an arrangement would make now: the same candidates, order and gap mode as an arrangement,
// worked out without moving or storing anything. Throws like host::viewOf when the surface
// cannot be read.
DesktopScene readScene(host::DesktopSurface& surface, const AppSettings& settings,
                       const NameCollation& names, const URL& desktopFolder,
                       std::shared_ptr<DateAddedRecord> record, bool withPlan = false);

// The plan, one line a move "NAME: (X, Y) -> (X, Y)" ("never placed" for an icon without a
// position), names made safe for a terminal, then one line saying how many would move.
std::string planText(const std::vector<PlannedMove>& plan);

// {"display": {"frame": [x, y, w, h], "visibleFrame": [x, y, w, h]}, "otherDisplays": [{"frame":
// ..., "visibleFrame": ...}, ...], "items": [{"path": ..., "x": ..., "y": ...}, ...]}: the
// rectangles in the window system's convention, the positions in desktop points, the unplaced
// marker as -1, -1; "display" is null without one, "otherDisplays" empty without others. One line
// with a final "\n". A path that is not UTF-8 has its bad bytes replaced by U+FFFD in "path",
// and its item also holds "pathBytes": every byte of the path, percent-encoded as a file URL
// spells it ("%E9"), so that two such paths can be told apart and the path rebuilt.
std::string sceneJson(const DesktopScene& scene);

// A coordinate for people and pictures: "%.6g" (no locale).
std::string shortNumberText(double value);

// The picture as an SVG document (scene_drawing.h's drawing).
std::string sceneSvg(const DesktopScene& scene);

// The queue as on screen: one line per grid row, the columns from left to right as the screen
// shows them (the queue starts at the corner of its flow), each cell the rank of the icon on
// that slot or "." for an empty slot; then one line for each icon that is off the grid or never
// placed. Then the same for the queue of each other display that holds one, under a line that
// names the display.
std::string queueMap(const DesktopScene& scene);

// The number of columns of the grid that fit the display's usable area (at least one).
std::int64_t gridColumns(const DesktopScene& scene);
// The same for any grid and the usable area of its display, in desktop points.
std::int64_t gridColumns(const DesktopGrid& grid, const Rect& visible);

}  // namespace tessary::cli
