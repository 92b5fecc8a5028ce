// The common surface of the GTK desktops that keep icon positions in metadata.
#include "host/metadata_desktop.h"

#include <algorithm>
#include <charconv>

#include "base/text_fields.h"
#include "core/desktop_model.h"
#include "desktop/finder_desktop_error.h"
#include "host/folder_entries.h"

namespace tessary::host {
namespace {

// A path of slashes alone keeps one, so the root does not become an empty path.
std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Gives -1 when the desktop keeps no monitor, none was stored with the icon, or the text is no
// whole number.
long long monitorIndex(const std::map<std::string, std::string>& values, const std::string& key) {
  const auto found = values.find(key);
  if (key.empty() || found == values.end()) return -1;
  return wholeNumberOf<long long>(found->second).value_or(-1);
}

// Replaces the first occurrence only; text without the marker comes back as it was.
std::string replaced(std::string text, const std::string& marker, const std::string& by) {
  const auto at = text.find(marker);
  if (at != std::string::npos) text.replace(at, marker.size(), by);
  return text;
}

// A stored corner of a desktop with cells: its pixels count scale desktop pixels each, from
// the storage origin.
Point cornerOfStored(StoredIconPosition stored, Point origin, double scale) {
  // The icon size of 0 in the frame makes the result the corner itself instead of the middle of an
  // icon. With a scale of 2 and the origin at 0, a stored 100 is desktop pixel 200; storedOfCorner
  // goes the other way.
  const Point unscaled = desktopPointOf(stored, {origin, 0});
  return {unscaled.x * scale, unscaled.y * scale};
}

std::optional<StoredIconPosition> storedOfCorner(Point corner, Point origin, double scale) {
  return storedPositionOf({corner.x / scale, corner.y / scale}, {origin, 0});
}

// The monitor of layout (which has one) that holds a desktop point: the primary one when it
// does, or none does.
std::size_t monitorHolding(const DisplayLayout& layout, Point point) {
  const std::size_t primary = primaryIndexOf(layout);
  for (std::size_t i = 0; i < layout.monitors.size(); ++i) {
    const Point origin = monitorOrigin(layout, static_cast<long long>(i));
    if (i != primary && Rect{origin, layout.monitors[i].size}.contains(point)) return i;
  }
  return primary;
}

}  // namespace

// A slash would otherwise read as a step into a subgroup: "a/b" gives "a-b.volume".
std::string volumeGroup(const std::string& volumeName) {
  std::string group = volumeName;
  std::replace(group.begin(), group.end(), '/', '-');
  return group + ".volume";
}

MetadataDesktopSurface::MetadataDesktopSurface(MetadataDesktopTraits traits,
                                               MetadataDesktopParts parts)
    : traits_(std::move(traits)), parts_(std::move(parts)) {}

// Folders carry a trailing slash and files do not. The error code keeps an entry that vanishes
// during the listing from throwing; it then counts as no folder. Volumes come after the desktop
// folder's entries, an order itemsByKey relies on when two paths are the same.
std::vector<MetadataDesktopSurface::Item> MetadataDesktopSurface::items() const {
  std::vector<Item> items;
  for (const auto& entry : visibleFolderEntries(parts_.desktopFolder)) {
    std::error_code error;
    const bool folder = entry.is_directory(error);
    items.push_back({entry.path().string() + (folder ? "/" : ""), false});
  }
  if (!parts_.volumesVisible) return items;
  for (const auto& volumes : parts_.volumeFolders) {
    for (const auto& entry : visibleFolderEntries(volumes)) {
      std::error_code error;
      if (entry.is_directory(error)) items.push_back({entry.path().string() + "/", true});
    }
  }
  return items;
}

std::vector<std::string> MetadataDesktopSurface::itemPaths() {
  std::vector<std::string> paths;
  for (auto& item : items()) paths.push_back(std::move(item.path));
  return paths;
}

// Keys have no trailing slash, so a caller may name a folder with or without it. Desktop entries
// are listed before volumes and therefore win over a volume of the same path.
std::map<std::string, MetadataDesktopSurface::Item, std::less<>>
MetadataDesktopSurface::itemsByKey() const {
  std::map<std::string, Item, std::less<>> byKey;
  for (auto& item : items()) {
    std::string key = withoutTrailingSlashes(item.path);
    byKey.emplace(std::move(key), std::move(item));  // the first of two same keys stands
  }
  return byKey;
}

// Volumes need parts_.desktop, so parts that list volume folders must also supply that store;
// other items use parts_.files.
MetadataStoring& MetadataDesktopSurface::storeOf(const Item& item) {
  return item.isVolume ? *parts_.desktop : *parts_.files;
}

std::string MetadataDesktopSurface::subjectOf(const Item& item) const {
  // The slash has to go first: the filename of a path that ends in one is empty, and volumes would
  // then share the group ".volume".
  const std::string path = withoutTrailingSlashes(item.path);
  if (!item.isVolume) return path;
  return volumeGroup(std::filesystem::path(path).filename().string());
}

// Without a monitor key the monitor argument has no effect. Desktop points count from the primary
// monitor's corner and stored ones from the whole screen's, so with the primary at x = 1920 the
// origin is -1920, and desktop x = 80 is screen x = 2000.
IconFrame MetadataDesktopSurface::frameOf(const DisplayLayout& layout, long long monitor) const {
  Point origin{0, 0};
  if (!traits_.monitorKey.empty()) {
    origin = monitorOrigin(layout, monitor);
  } else if (!layout.monitors.empty()) {
    // Corners count from the top left of the whole screen.
    const Rect& primary = layout.monitors[primaryIndexOf(layout)];
    origin = {-primary.minX(), -primary.minY()};
  }
  return {{origin.x + traits_.imageInset.x, origin.y + traits_.imageInset.y}, traits_.iconSize};
}

std::optional<DesktopCells> MetadataDesktopSurface::cellsOf(const DisplayLayout& layout) const {
  // The cells function may index the primary monitor, so it is not called for a layout without
  // monitors.
  if (!parts_.cells || layout.monitors.empty()) return std::nullopt;
  return parts_.cells(layout);
}

std::vector<Screen> MetadataDesktopSurface::screens() {
  const DisplayLayout layout = parts_.display->displayLayout();
  std::vector<Screen> screens = screensOf(layout);
  if (screens.empty()) return screens;
  if (const auto cells = cellsOf(layout)) screens.front().cells = cells->grid;
  return screens;
}

// Finds an item's text, parses it and turns it into a desktop point by one of three ways: stored
// cell, stored pixels with a grid, or pixels alone. Missing and unreadable text both give
// unplacedPosition. The reading carries the layout and cells from one item to the next, so a batch
// asks for them at most once, and not at all when nothing is placed.
std::optional<Point> MetadataDesktopSurface::positionOf(const Item& item, Reading& reading) {
  std::vector<std::string> names{traits_.positionKey};
  if (!traits_.monitorKey.empty()) names.push_back(traits_.monitorKey);
  const auto values = storeOf(item).read(subjectOf(item), names);
  const auto found = values.find(traits_.positionKey);
  if (found == values.end()) return unplacedPosition;
  const auto stored = parseIconPosition(found->second);
  if (!stored) return unplacedPosition;
  if (!reading.layout) reading.layout = parts_.display->displayLayout();
  const DisplayLayout& layout = *reading.layout;
  if (traits_.storesCells) {
    // A cell reads as its centre; one beyond the grid's edges (off the primary monitor, or
    // where the desktop shows no cell) as the centre it would have, off the grid.
    if (!reading.cells) reading.cells = cellsOf(layout);
    if (!*reading.cells) return unplacedPosition;
    const DesktopCells& cells = **reading.cells;
    // Stored cells count from firstCell: if that is column 1, a stored column 1 is the grid's
    // column 0. Its counterpart in setPositions adds the same offset.
    return cells.grid.centreOf(
        {stored->x - cells.firstCell.column, stored->y - cells.firstCell.row});
  }
  const IconFrame frame = frameOf(layout, monitorIndex(values, traits_.monitorKey));
  if (!reading.cells) reading.cells = cellsOf(layout);
  if (!*reading.cells) return desktopPointOf(*stored, frame);
  // A corner on the primary monitor shows in one of its cells; one elsewhere stays a point
  // off the primary display.
  const DesktopCells& cells = **reading.cells;
  const Point corner = cornerOfStored(*stored, frame.storageOrigin, cells.storageScale);
  const Rect& primary = layout.monitors[primaryIndexOf(layout)];
  if (!Rect{{0, 0}, primary.size}.contains(corner)) return corner;
  // The icon is reported where the desktop draws it, so a corner that lies somewhere inside a
  // cell, or in the margin beside the grid, reads as the centre of that cell.
  const auto cell = cells.grid.clampedCellAt(corner);
  return cell ? cells.grid.centreOf(*cell) : corner;
}

std::optional<Point> MetadataDesktopSurface::position(const std::string& path) {
  return positions({path}).front();
}

// Gives one answer for each path, in the same order. Nothing means the path is no item of this
// desktop; unplacedPosition means it is one but has no usable position. The folder is listed once
// for the whole batch.
std::vector<std::optional<Point>> MetadataDesktopSurface::positions(
    const std::vector<std::string>& paths) {
  const auto byKey = itemsByKey();
  Reading reading;
  std::vector<std::optional<Point>> out;
  out.reserve(paths.size());
  for (const std::string& path : paths) {
    const auto item = byKey.find(withoutTrailingSlashes(path));
    out.push_back(item == byKey.end() ? std::nullopt : positionOf(item->second, reading));
  }
  return out;
}

// Throws before anything is stored, since a desktop that arranges its icons would undo the new
// positions. The parts' own answer comes first; otherwise the setting is read from the group for
// the primary monitor, where a missing key means the default and a text other than "true" means
// off.
void MetadataDesktopSurface::requireManualLayout(const DisplayLayout& layout) {
  bool arrangesItself = false;
  if (parts_.arrangesItself) {
    arrangesItself = parts_.arrangesItself();
  } else {
    const std::string group =
        replaced(traits_.layoutGroup, "{monitor}", std::to_string(primaryIndexOf(layout)));
    const auto values = parts_.desktop->read(group, {traits_.autoLayoutKey});
    const auto found = values.find(traits_.autoLayoutKey);
    arrangesItself =
        found == values.end() ? traits_.autoLayoutByDefault : found->second == "true";
  }
  if (arrangesItself) {
    throw FinderDesktopError::scriptFailed(traits_.title +
                                           " arranges its icons by itself; " +
                                           traits_.enableAdvice);
  }
}

// A failed read counts as no position. An item that cannot be read is therefore a newcomer to
// setPositions and a moved icon to keepNewcomers, where the next write brings up the real error.
std::string MetadataDesktopSurface::storedText(const Item& item) {
  try {
    const auto values = storeOf(item).read(subjectOf(item), {traits_.positionKey});
    const auto found = values.find(traits_.positionKey);
    return found == values.end() ? std::string() : found->second;
  } catch (const FinderDesktopError&) {
    return {};
  }
}

void MetadataDesktopSurface::storeAndShow(const std::vector<Write>& writes) {
  const auto [stored, failure] = store(writes);
  std::vector<std::string> storedPaths;
  // Because store ends at the first failure, the stored items are exactly the first ones. If the
  // second of three fails, the first is still shown, and the message then says 1 of 3.
  for (std::size_t i = 0; i < stored; ++i) storedPaths.push_back(writes[i].item.path);
  if (stored > 0) parts_.showStored(storedPaths);
  if (failure) {
    throw FinderDesktopError::scriptFailed(
        "stored the icon positions of " + std::to_string(stored) + " of " +
        std::to_string(writes.size()) + " items, then: " + failure->text);
  }
}

// Watches icons that had no position before, as the desktop may place them itself shortly after
// they are stored, and puts back those whose text differs. It ends after six steps of 250 ms
// without a change, or when newcomerWatch has run out. A change seen at 750 ms starts the quiet
// time again, so the end comes at 2250 ms at the earliest.
void MetadataDesktopSurface::keepNewcomers(const std::vector<Write>& newcomers) {
  using std::chrono::milliseconds;
  constexpr milliseconds kStep{250};
  constexpr milliseconds kLeftAlone{1500};
  milliseconds watched{0};
  milliseconds quiet{0};
  while (watched < parts_.newcomerWatch && quiet < kLeftAlone) {
    parts_.sleep(kStep);
    watched += kStep;
    quiet += kStep;
    std::vector<Write> moved;
    for (const Write& newcomer : newcomers) {
      if (storedText(newcomer.item) != formatIconPosition(newcomer.position)) {
        moved.push_back(newcomer);
      }
    }
    if (moved.empty()) continue;
    quiet = milliseconds{0};
    storeAndShow(moved);
  }
}

std::pair<std::size_t, std::optional<FinderDesktopError>> MetadataDesktopSurface::store(
    const std::vector<Write>& writes) {
  // Taken once, so that the items of one batch carry the same time.
  const std::string timestamp = traits_.timestampKey.empty() ? "" : std::to_string(parts_.now());
  std::size_t stored = 0;
  for (const auto& [item, corner, monitor] : writes) {
    MetadataAttributes attributes{{traits_.positionKey, formatIconPosition(corner)}};
    if (!traits_.timestampKey.empty()) attributes.emplace_back(traits_.timestampKey, timestamp);
    if (!traits_.monitorKey.empty()) {
      attributes.emplace_back(traits_.monitorKey, std::to_string(monitor));
    }
    try {
      storeOf(item).write(subjectOf(item), attributes);
      ++stored;
    } catch (const FinderDesktopError& error) {
      // Later items are not tried, which lets the caller take the count as a prefix of the list.
      return {stored, error};
    }
  }
  return {stored, std::nullopt};
}

// Everything that can be refused beforehand is checked first: the process, the layout, the cells
// and the files. Only then is the desktop touched, so a refusal leaves it running and its
// positions unchanged.
void MetadataDesktopSurface::setPositions(
    const std::vector<std::pair<std::string, Point>>& placements) {
  if (placements.empty()) return;
  if (!parts_.process->isRunning()) {
    throw FinderDesktopError::scriptFailed(traits_.title + " is not running in this session");
  }
  const DisplayLayout layout = parts_.display->displayLayout();
  requireManualLayout(layout);
  const std::size_t primary = primaryIndexOf(layout);
  const IconFrame frame = frameOf(layout, static_cast<long long>(primary));
  const std::optional<DesktopCells> cells = cellsOf(layout);
  // A desktop that stores cell numbers has no form for a plain point, so there is nothing to fall
  // back on without a grid.
  if (traits_.storesCells && !cells) {
    throw FinderDesktopError::scriptFailed(traits_.title +
                                           " has no room for a single icon on the primary display");
  }

  const auto byKey = itemsByKey();
  std::vector<Write> writes;
  for (const auto& [path, point] : placements) {
    const auto item = byKey.find(withoutTrailingSlashes(path));
    // A desktop that keeps a monitor counts each corner from the monitor that holds it.
    const std::size_t monitor = traits_.monitorKey.empty() ? primary : monitorHolding(layout, point);
    std::optional<StoredIconPosition> stored;
    if (!cells) {
      stored = storedPositionOf(point, frameOf(layout, static_cast<long long>(monitor)));
    } else if (!traits_.storesCells && monitorHolding(layout, point) != primary) {
      // The corner it is, as a point off the primary display reads back.
      stored = storedOfCorner(point, frame.storageOrigin, cells->storageScale);
    } else if (const auto cell = cells->grid.clampedCellAt(point); cell && traits_.storesCells) {
      stored = StoredIconPosition{cell->column + cells->firstCell.column,
                                  cell->row + cells->firstCell.row};
    } else if (cell) {
      const Point corner = cells->grid.cornerOf(*cell);
      // The inset is in stored pixels while the corner is in desktop pixels. An inset of 2 at
      // scale 2 adds 4 here and comes out as 2 once storedOfCorner has divided.
      const double inset = traits_.cellInset * cells->storageScale;
      stored = storedOfCorner({corner.x + inset, corner.y + inset}, frame.storageOrigin,
                              cells->storageScale);
    }
    // A path that is no longer an item is passed over without an error; if none is left, the
    // desktop is not stopped for nothing.
    if (item != byKey.end() && stored) writes.push_back(Write{item->second, *stored, monitor});
  }
  if (writes.empty()) return;
  parts_.files->requireWritable(withoutTrailingSlashes(parts_.desktopFolder.string()));
  if (parts_.desktop) parts_.desktop->requireWritable({});

  // A desktop that can be told of new positions stays on and needs no restart.
  if (parts_.showStored) {
    std::vector<Write> newcomers;
    if (parts_.newcomerWatch.count() > 0) {
      for (const Write& write : writes) {
        // Has to be asked before storing, because afterwards the newcomers would have a position
        // like the others.
        if (storedText(write.item).empty()) newcomers.push_back(write);
      }
    }
    storeAndShow(writes);
    if (!newcomers.empty()) keepNewcomers(newcomers);
    return;
  }

  // The desktop keeps the positions it has loaded and writes them back as it likes, so it is
  // away while they are stored, and shows them when it starts again.
  parts_.process->stop();
  const auto [stored, failure] = store(writes);
  std::string startFailure;
  // The desktop is started even when storing failed, so the user is not left without icons. Its
  // own failure is held back as text, so that it does not hide the first one and both can go into
  // one message.
  try {
    parts_.process->start();
  } catch (const FinderDesktopError& error) {
    startFailure = error.text;
  }
  if (failure) {
    throw FinderDesktopError::scriptFailed(
        "stored the icon positions of " + std::to_string(stored) + " of " +
        std::to_string(writes.size()) + " items, then: " + failure->text +
        (startFailure.empty() ? "" : "; and " + startFailure));
  }
  if (!startFailure.empty()) {
    throw FinderDesktopError::scriptFailed("stored all icon positions, but " + startFailure);
  }
}

}  // namespace tessary::host
