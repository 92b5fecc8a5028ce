// The layout coordinator runs one arrangement or one restore from end to end through the
// three seams it is given. Built afresh for each command and dropped afterwards.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/desktop_grid.h"
#include "core/desktop_model.h"
#include "core/held_items.h"
#include "core/queue_planner.h"

namespace tessary {

// Where the desktop shows icons, and moving them.
class DesktopPositioning {
 public:
  virtual ~DesktopPositioning() = default;
  DesktopPositioning() = default;
  DesktopPositioning(const DesktopPositioning&) = delete;
  DesktopPositioning& operator=(const DesktopPositioning&) = delete;

  // Returns the positions of the given URLs that the desktop reported, possibly the unplaced
  // marker; URLs without a reported position are missing. Throws on failure. Calling thread.
  virtual PositionMap currentPositions(const std::vector<URL>& urls) = 0;
  // Moves the icons in list order; an empty list does nothing. Throws on failure (icons moved
  // before the failure stay moved). Calling thread.
  virtual void applyPlacements(const std::vector<DesktopPlacement>& placements) = 0;
};

// The one stored snapshot of icon positions.
class LayoutSnapshotStoring {
 public:
  virtual ~LayoutSnapshotStoring() = default;
  LayoutSnapshotStoring() = default;
  LayoutSnapshotStoring(const LayoutSnapshotStoring&) = delete;
  LayoutSnapshotStoring& operator=(const LayoutSnapshotStoring&) = delete;

  // Replaces the stored snapshot, also with an empty map. Never fails (a snapshot that
  // cannot be stored leaves the previous one). Calling thread.
  virtual void saveSnapshot(const PositionMap& snapshot) = 0;
  // Puts back what the last saveSnapshot replaced, as it was stored (an empty snapshot when
  // there was none); does nothing when no save was made since the last revert. For an
  // arrangement that failed before any icon moved. Never fails. Calling thread.
  virtual void revertLastSave() = 0;
  // The stored snapshot, or nothing when there is none it can read. Never fails. Calling
  // thread.
  virtual std::optional<PositionMap> loadSnapshot() = 0;
};

// Returns the desktop items, each URL once; throws on failure.
using InventoryFunction = std::function<std::vector<DesktopItem>()>;

// Whether something exists at a file path: the one file-system question of a restore.
using FileExistence = std::function<bool(const std::string& path)>;
// lstat(2) on the path: a symbolic link exists by itself, also when what it points to is gone;
// false for an empty path or one holding a NUL.
bool fileExistsAtPath(const std::string& path);

// Whether the desktop can be asked about the icon at a URL at all.
using PlaceableTest = std::function<bool(const URL& url)>;

// What an arrangement that ran to its end leaves to say.
struct ArrangementOutcome {
  // The items the desktop cannot be asked about (isPlaceable said no), in inventory order:
  // they stand where they stood, and the others were arranged without them.
  std::vector<URL> leftOut;
  // Where the items that took part stand afterwards, as the plan leaves them (an item still
  // at the unplaced marker is not in it): the layout of the primary display's queue.
  PositionMap arranged;
};

// A display besides the primary one: its frame in desktop coordinates, and the grid of its
// own queue when it holds one.
struct OtherDisplay {
  Rect bounds;
  std::optional<DesktopGrid> grid = std::nullopt;

  friend bool operator==(const OtherDisplay&, const OtherDisplay&) = default;
};

// One queue of an arrangement: the grid of its display and the items that take part in it, in
// inventory order.
struct DisplayQueue {
  DesktopGrid grid;
  std::vector<DesktopItem> items;
};

// The items shared out among the queues: the primary display's first (grid), then one for each
// of others with a grid, in their order. An item whose reported position lies inside a
// display's frame (primaryBounds for the primary one) takes part in that display's queue, none
// when that display holds no queue; the unplaced marker joins the primary's. A position on no
// display joins the first queue (the primary's first) on one of whose slots past its display's
// edge it stands exactly, else the primary's when offDisplayJoinsPrimary, else none. An item
// without a reported position takes part in none.
std::vector<DisplayQueue> displayQueues(const std::vector<DesktopItem>& items,
                                        const PositionMap& currentPositions,
                                        const Rect& primaryBounds, const DesktopGrid& grid,
                                        const std::vector<OtherDisplay>& others,
                                        bool offDisplayJoinsPrimary);

// The displays after the first (the primary one) of screens as the coordinator sees them; with
// each, every one with its own grid (makeDisplayGrid) where one can be made, else none.
std::vector<OtherDisplay> otherDisplaysOf(const std::vector<Screen>& screens,
                                          DisplayQueues queues, double gridSpacing,
                                          double columnSpacing, QueueFlow flow);

struct LayoutCoordinator {
  InventoryFunction inventory;
  std::shared_ptr<DesktopPositioning> positioning;
  std::shared_ptr<LayoutSnapshotStoring> snapshots;
  Rect primaryBounds;
  DesktopGrid grid;
  bool isFinderLayoutConfirmed = false;
  FileExistence fileExists = fileExistsAtPath;
  // Empty: every item can be placed.
  PlaceableTest isPlaceable = {};
  SortKey sortKey = SortKey::dateAdded;
  NameCollation names = NameCollation("root");
  // The other displays: an icon inside one stands on that display, which the primary
  // display's queue leaves alone; a display with a grid holds a queue of its own.
  std::vector<OtherDisplay> otherDisplays = {};
  // Whether an icon that stands on no display joins the primary display's queue (else only
  // one exactly on a slot of a queue past its display's edge takes part).
  bool offDisplayJoinsPrimary = false;
  // The items left where they stand, their slots skipped by the queue of the display they
  // stand on; empty: none.
  HeldItems held = {};
  // A layout put back as restoreLayout does (but for the held items), once the layout is
  // confirmed and before the positions are read, so that the queue then only places what it
  // does not hold: the one last arranged on a display geometry that came back. Nothing: none.
  std::optional<PositionMap> layoutToPutBack = std::nullopt;

  // Throws LayoutCoordinatorError, LayoutError or whatever the seams throw. The snapshot is
  // saved before the icons move (after layoutToPutBack is put back); when moving them fails
  // and the desktop then reports every icon where it stood before, the previous snapshot is
  // put back, so a restore still undoes the last arrangement that moved anything.
  ArrangementOutcome arrange(bool fillGaps) const;
  // Moves the icons of the stored snapshot back, skipping entries that are not file URLs or
  // whose file no longer exists. Throws whatever the positioning throws.
  void restoreLastLayout() const;
  // The same for the positions of layout, one of the history's.
  void restoreLayout(const PositionMap& layout) const;
};

// The slots the held items stand on: for each with a reported position, the slot within the
// grid's matching distance of it (with cells, the slot of its cell), if any.
std::vector<std::int64_t> heldSlotsOf(const std::vector<DesktopItem>& held,
                                      const PositionMap& currentPositions, const DesktopGrid& grid);

// Whether an item takes part in the primary display's queue when no other display holds one
// (displayQueues): its reported position is the unplaced marker, lies inside primaryBounds, or
// is exactly the point of a slot of grid beyond the display's edge (where the queue puts the
// icons the display cannot hold) that lies on none of otherDisplays.
bool isCandidate(const DesktopItem& item, const PositionMap& currentPositions,
                 const Rect& primaryBounds, const DesktopGrid& grid,
                 const std::vector<OtherDisplay>& otherDisplays = {});

}  // namespace tessary
