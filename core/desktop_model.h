// The value types every layer exchanges: the user's settings, one desktop item, one icon
// move, the unplaced marker and the two errors of the layout engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/geometry.h"
#include "core/url.h"

namespace tessary {

// The ordering key of the queue; mounted disks come after every file in each order. Ties
// are decided by the name, then by the inventory's order.
//   dateAdded     earliest added first (the default)
//   name          by name alone
//   kind          folders first, then files by type (the name's extension), then by name
//   dateModified  earliest modified first
//   size          folders first, then files smallest first
enum class SortKey { dateAdded, name, kind, dateModified, size };

// The corner where the queue starts and the way it fills the grid from there: down or up a
// column first, then the next column (columns first), or along a row first, then the next
// row (rows first). rightTopDownThenLeft, the first, is the default: the top right first,
// down the column, then the next column to the left.
enum class QueueFlow {
  rightTopDownThenLeft,
  rightTopLeftThenDown,
  leftTopDownThenRight,
  leftTopRightThenDown,
  rightBottomUpThenLeft,
  rightBottomLeftThenUp,
  leftBottomUpThenRight,
  leftBottomRightThenUp,
};

// Which displays hold a queue: the primary one alone (the default; the icons on the others
// are left alone), or each display its own queue of the icons that stand on it.
enum class DisplayQueues { primary, each };

struct AppSettings {
  SortKey sortKey = SortKey::dateAdded;
  QueueFlow flow = QueueFlow::rightTopDownThenLeft;
  bool fillGaps = true;
  bool automaticallyArrange = false;
  bool finderLayoutConfirmed = false;
  bool arrangeMountedVolumes = true;
  double gridSpacing = 112;    // points between two rows of slots
  double columnSpacing = 130;  // points between two columns of slots
  DisplayQueues displays = DisplayQueues::primary;
  // Items an arrangement leaves where they stand, their slots skipped by the queue (see
  // core/held_items.h): pinned entries by their names in the Desktop folder, excluded items
  // by name pattern ("*.tmp"). Empty: every item is arranged.
  std::vector<std::string> pinnedItems{};
  std::vector<std::string> excludedPatterns{};

  // Field by field; the spacings by floating-point equality.
  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

inline constexpr double kMinimumGridSpacing = 112;
inline constexpr double kMinimumColumnSpacing = 100;

// The position of an item that has no place on the desktop yet, compared exactly.
inline constexpr Point unplacedPosition{-1, -1};

// One icon on the desktop, as the inventory reports it. No equality of its own.
struct DesktopItem {
  URL url;
  std::optional<Date> dateAdded;     // when the entry joined the Desktop folder
  std::optional<Date> creationDate;
  std::optional<Point> displayPosition;  // always absent; positions come from the positioning
  bool isVolume = false;                 // a disk shown on the desktop, not a folder entry
  bool isDirectory = false;              // beside isVolume, which keeps the item small
  std::optional<Date> modificationDate{};
  std::optional<std::uint64_t> size{};   // in bytes; none for a folder or a disk
};

// A request to put one icon at one desktop position.
struct DesktopPlacement {
  URL url;
  Point position;

  friend bool operator==(const DesktopPlacement&, const DesktopPlacement&) = default;
};

// The grid cannot be built from the display and the settings, or a grid handed to the
// planner is not usable.
enum class LayoutError { invalidGrid };

// An arrangement was asked for while the Finder layout is not confirmed.
enum class LayoutCoordinatorError { finderLayoutConfirmationRequired };

}  // namespace tessary
