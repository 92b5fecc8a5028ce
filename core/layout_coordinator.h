// The layout coordinator runs one arrangement or one restore from end to end through the
// three seams it is given. Built afresh for each command and dropped afterwards.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/desktop_grid.h"
#include "core/desktop_model.h"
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
};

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
  // The frames of the other displays, in desktop coordinates: an icon inside one stands on
  // that display, which the primary display's queue leaves alone.
  std::vector<Rect> otherDisplays = {};

  // Throws LayoutCoordinatorError, LayoutError or whatever the seams throw. The snapshot is
  // saved before the icons move; when moving them fails and the desktop then reports every
  // icon where it stood before, the previous snapshot is put back, so a restore still undoes
  // the last arrangement that moved anything.
  ArrangementOutcome arrange(bool fillGaps) const;
  // Moves the icons of the stored snapshot back, skipping entries that are not file URLs or
  // whose file no longer exists. Throws whatever the positioning throws.
  void restoreLastLayout() const;
  // The same for the positions of layout, one of the history's.
  void restoreLayout(const PositionMap& layout) const;
};

// Whether an item takes part in an arrangement: its reported position is the unplaced
// marker, lies inside primaryBounds, or is exactly the point of a slot of grid beyond the
// display's edge (where the queue puts the icons the display cannot hold) that lies on none
// of otherDisplays (desktop coordinates).
bool isCandidate(const DesktopItem& item, const PositionMap& currentPositions,
                 const Rect& primaryBounds, const DesktopGrid& grid,
                 const std::vector<Rect>& otherDisplays = {});

}  // namespace tessary
