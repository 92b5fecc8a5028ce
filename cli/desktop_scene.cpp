// Reading the scene from a surface and the inventory, and writing it as JSON, SVG and a text
// map. The SVG is written as text here: every name goes through one escaping function, which
// also replaces bytes that are not UTF-8 and characters XML cannot hold.
#include "cli/desktop_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "cli/display_text.h"
#include "cli/scene_drawing.h"
#include "core/held_items.h"
#include "core/layout_coordinator.h"
#include "core/queue_planner.h"
#include "core/url.h"
#include "desktop/desktop_inventory.h"
#include "desktop/finder_script_protocol.h"
#include "desktop/folder_listing.h"
#include "desktop/url_resource_reader.h"

namespace tessary::cli {
namespace {

// An inventory pass for looking only: the record answers the dates, but the pass is never
// closed, so the record drops nothing and writes nothing.
class LookingReader final : public DesktopResourceReading {
 public:
  explicit LookingReader(std::shared_ptr<DateAddedRecord> record) : reader_(std::move(record)) {}
  DesktopResourceValues resourceValues(const URL& url) override {
    return reader_.resourceValues(url);
  }

 private:
  URLResourceReader reader_;
};

std::string lastComponent(std::string_view path) {
  const std::string_view key = host::itemKey(path);
  const std::size_t slash = key.rfind('/');
  return std::string(slash == std::string_view::npos ? key : key.substr(slash + 1));
}

// The inventory an arrangement would take now, read without writing anything.
std::vector<DesktopItem> lookingInventory(const std::vector<std::string>& shown,
                                          const AppSettings& settings, const URL& desktopFolder,
                                          std::shared_ptr<DateAddedRecord> record) {
  DesktopInventory inventory{
      .urlProvider = [&] { return listFolderEntries(desktopFolder); },
      .resourceReader = std::make_shared<LookingReader>(std::move(record)),
      .desktopItemProvider =
          [&] {
            std::vector<URL> urls;
            if (!settings.arrangeMountedVolumes) return urls;
            for (const std::string& path : shown) {
              if (path.starts_with('/')) urls.push_back(URL::fileURL(path));
            }
            return urls;
          },
      .desktopDirectoryURL = desktopFolder,
  };
  return inventory.loadItems();
}

// The positions the view shows of the items, and the view of each, by URL.
struct ShownItems {
  PositionMap positions;
  std::unordered_map<URL, const host::DesktopItemView*> views;
};
ShownItems shownItems(const std::vector<DesktopItem>& items, const host::DesktopView& view) {
  std::unordered_map<std::string, const host::DesktopItemView*> shownByKey;
  for (const host::DesktopItemView& item : view.items) {
    shownByKey.emplace(std::string(host::itemKey(item.path)), &item);
  }
  ShownItems shown;
  for (const DesktopItem& item : items) {
    const auto found = shownByKey.find(item.url.path());
    if (found == shownByKey.end()) continue;
    shown.positions.emplace(item.url, found->second->position);
    shown.views.emplace(item.url, found->second);
  }
  return shown;
}

// The queues of an arrangement over items as the layout coordinator shares them out: the
// candidates that can be placed, by display.
std::vector<DisplayQueue> queuesOf(const std::vector<DesktopItem>& items,
                                   const ShownItems& shown, const Screen& display,
                                   const DesktopGrid& grid,
                                   const std::vector<OtherDisplay>& others,
                                   const AppSettings& settings) {
  std::vector<DesktopItem> placeable;
  for (const DesktopItem& item : items) {
    if (isScriptablePath(item.url)) placeable.push_back(item);
  }
  return displayQueues(placeable, shown.positions, display.frame, grid, others,
                       settings.displays == DisplayQueues::each);
}

// The queue rank of every item of the inventory, by its path without a final "/": with one
// queue over the whole inventory, else within each queue.
std::unordered_map<std::string, std::size_t> queueRanks(
    const std::vector<std::vector<DesktopItem>>& queues, const AppSettings& settings,
    const NameCollation& names) {
  std::unordered_map<std::string, std::size_t> ranks;
  for (std::vector<DesktopItem> items : queues) {
    // The planner's own order: a stable sort, so ties keep the inventory's order.
    std::stable_sort(items.begin(), items.end(), QueueOrder(names, settings.sortKey));
    for (std::size_t i = 0; i < items.size(); ++i) ranks.emplace(items[i].url.path(), i + 1);
  }
  return ranks;
}

// The moves of an arrangement over the queues, as the layout coordinator works them out: each
// queue skips the slots the held items of heldQueues (shared out alike) stand on.
std::vector<PlannedMove> plannedMoves(const std::vector<DisplayQueue>& queues,
                                      const std::vector<DisplayQueue>& heldQueues,
                                      const ShownItems& shown, const AppSettings& settings,
                                      const NameCollation& names) {
  std::vector<PlannedMove> moves;
  for (std::size_t i = 0; i < queues.size(); ++i) {
    const DisplayQueue& queue = queues[i];
    for (const DesktopPlacement& placement :
         planPlacements(queue.items, shown.positions, settings.fillGaps, queue.grid, names,
                        settings.sortKey, heldSlotsOf(heldQueues[i].items, shown.positions, queue.grid))) {
      const host::DesktopItemView& view = *shown.views.at(placement.url);
      moves.push_back(
          PlannedMove{view.path, lastComponent(view.path), view.position, placement.position});
    }
  }
  return moves;
}

std::string pointText(Point point) {
  if (point == unplacedPosition) return "never placed";
  return "(" + shortNumberText(point.x) + ", " + shortNumberText(point.y) + ")";
}

nlohmann::json coordinate(double value) {
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
    return static_cast<std::int64_t>(value);
  }
  return value;
}

nlohmann::json rectJson(const Rect& rect) {
  return nlohmann::json::array({coordinate(rect.origin.x), coordinate(rect.origin.y),
                                coordinate(rect.size.width), coordinate(rect.size.height)});
}

}  // namespace

std::vector<const SceneItem*> inQueueOrder(const std::vector<SceneItem>& items) {
  std::vector<const SceneItem*> ordered;
  ordered.reserve(items.size());
  for (const SceneItem& item : items) ordered.push_back(&item);
  std::stable_sort(ordered.begin(), ordered.end(), [](const SceneItem* a, const SceneItem* b) {
    constexpr std::size_t kNoRank = std::numeric_limits<std::size_t>::max();
    return a->rank.value_or(kNoRank) < b->rank.value_or(kNoRank);
  });
  return ordered;
}

std::string shortNumberText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  return buffer;
}

DesktopScene readScene(host::DesktopSurface& surface, const AppSettings& settings,
                       const NameCollation& names, const URL& desktopFolder,
                       std::shared_ptr<DateAddedRecord> record, bool withPlan) {
  const host::DesktopView view = host::viewOf(surface);
  DesktopScene scene;
  if (!view.screens.empty()) {
    scene.display = view.screens.front();
    try {
      scene.grid = makeDesktopGrid(scene.display->frame, scene.display->visibleFrame,
                                   settings.gridSpacing, settings.columnSpacing,
                                   scene.display->cells, settings.flow);
    } catch (LayoutError) {
      scene.grid.reset();
    }
  }
  std::vector<OtherDisplay> others;
  if (scene.display) {
    others = otherDisplaysOf(view.screens, settings.displays, settings.gridSpacing,
                             settings.columnSpacing, settings.flow);
    for (std::size_t i = 0; i < others.size(); ++i) {
      scene.otherDisplays.push_back(SceneDisplay{view.screens[i + 1], others[i].grid});
    }
  }
  std::vector<std::string> paths;
  paths.reserve(view.items.size());
  for (const host::DesktopItemView& item : view.items) paths.push_back(item.path);
  std::unordered_map<std::string, std::size_t> ranks;
  std::unordered_map<std::string, std::size_t> displayOf;  // by path, for the other displays
  try {
    std::vector<DesktopItem> inventory =
        lookingInventory(paths, settings, desktopFolder, std::move(record));
    const ShownItems shown = shownItems(inventory, view);
    // Pinned and excluded items stand outside the queues: no rank, and only their slots count.
    const HeldItems held(settings, desktopFolder);
    std::vector<DesktopItem> heldItems;
    std::erase_if(inventory, [&](const DesktopItem& item) {
      if (!held.holds(item)) return false;
      heldItems.push_back(item);
      return true;
    });
    std::vector<DisplayQueue> queues;
    std::vector<DisplayQueue> heldQueues;
    if (scene.display && scene.grid) {
      queues = queuesOf(inventory, shown, *scene.display, *scene.grid, others, settings);
      heldQueues = queuesOf(heldItems, shown, *scene.display, *scene.grid, others, settings);
    }
    if (settings.displays == DisplayQueues::each && !queues.empty()) {
      std::vector<std::vector<DesktopItem>> queued;
      for (const DisplayQueue& queue : queues) queued.push_back(queue.items);
      ranks = queueRanks(queued, settings, names);
      // The queues after the primary display's are those of the other displays with a grid.
      std::size_t queue = 1;
      for (std::size_t i = 0; i < scene.otherDisplays.size() && queue < queues.size(); ++i) {
        if (!scene.otherDisplays[i].grid) continue;
        for (const DesktopItem& item : queues[queue].items) displayOf.emplace(item.url.path(), i + 1);
        ++queue;
      }
    } else {
      ranks = queueRanks({inventory}, settings, names);
    }
    if (withPlan && !queues.empty()) {
      scene.plan = plannedMoves(queues, heldQueues, shown, settings, names);
    }
  } catch (const std::exception&) {
    ranks.clear();  // without the folder's dates there is no queue to show
    scene.plan.reset();
  }
  for (const host::DesktopItemView& item : view.items) {
    SceneItem sceneItem{item.path, lastComponent(item.path), item.position, std::nullopt};
    const std::string key(host::itemKey(item.path));
    if (const auto found = ranks.find(key); found != ranks.end()) sceneItem.rank = found->second;
    if (const auto found = displayOf.find(key); found != displayOf.end()) {
      sceneItem.display = found->second;
    }
    scene.items.push_back(std::move(sceneItem));
  }
  return scene;
}

std::string planText(const std::vector<PlannedMove>& plan) {
  std::string text;
  for (const PlannedMove& move : plan) {
    text += terminalText(move.name, false) + ": " + pointText(move.from) + " -> " +
            pointText(move.to) + "\n";
  }
  if (plan.empty()) return "nothing would move\n";
  text += std::to_string(plan.size()) + (plan.size() == 1 ? " icon" : " icons") +
          " would move; nothing was moved\n";
  return text;
}

std::string sceneJson(const DesktopScene& scene) {
  nlohmann::json document = nlohmann::json::object();
  if (scene.display) {
    document["display"] = {{"frame", rectJson(scene.display->frame)},
                           {"visibleFrame", rectJson(scene.display->visibleFrame)}};
  } else {
    document["display"] = nullptr;
  }
  nlohmann::json others = nlohmann::json::array();
  for (const SceneDisplay& other : scene.otherDisplays) {
    others.push_back({{"frame", rectJson(other.screen.frame)},
                      {"visibleFrame", rectJson(other.screen.visibleFrame)}});
  }
  document["otherDisplays"] = std::move(others);
  nlohmann::json items = nlohmann::json::array();
  for (const SceneItem& item : scene.items) {
    nlohmann::json entry = {{"path", item.path},
                            {"x", coordinate(item.position.x)},
                            {"y", coordinate(item.position.y)}};
    if (!isValidUtf8(item.path)) {
      std::string bytes;
      appendPercentEncodedPath(bytes, item.path);
      entry["pathBytes"] = std::move(bytes);
    }
    items.push_back(std::move(entry));
  }
  document["items"] = std::move(items);
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

DesktopRects desktopRects(const Screen& display) {
  const Rect& f = display.frame;
  const Rect& v = display.visibleFrame;
  return DesktopRects{
      Rect{{0, 0}, f.size},
      desktopRectOf(v, f),
  };
}

std::int64_t gridColumns(const DesktopGrid& grid, const Rect& visible) {
  if (grid.flow != QueueFlow::rightTopDownThenLeft) {
    return std::clamp<std::int64_t>(grid.columns, 1, 1000);
  }
  const double left = visible.minX() + 80;
  const double fitting = std::floor((grid.topRight.x - left) / grid.columnSpacing);
  return std::clamp<std::int64_t>(static_cast<std::int64_t>(fitting) + 1, 1, 1000);
}

std::int64_t gridColumns(const DesktopScene& scene) {
  if (!scene.grid || !scene.display) return 1;
  return gridColumns(*scene.grid, desktopRects(*scene.display).visible);
}

std::string sceneSvg(const DesktopScene& scene) { return svgOf(drawingOf(scene)); }

namespace {

// The map of one display's queue: the rows of grid (the columns the display shows, visible in
// desktop points) with the rank of each of items on its slot, then the items on no slot.
std::string gridMap(const std::optional<DesktopGrid>& grid, const Rect& visible,
                    const std::vector<const SceneItem*>& items, std::size_t width) {
  std::string text;
  std::vector<const SceneItem*> elsewhere;
  std::unordered_map<std::int64_t, const SceneItem*> onSlot;
  // The places the queued icons stand on, as columns from the right and rows from the top.
  GridPlace lowest{0, 0};
  GridPlace highest{0, 0};
  for (const SceneItem* item : items) {
    const std::optional<std::int64_t> slot =
        grid && isPlaced(*item) ? grid->nearestSlot(item->position) : std::nullopt;
    if (!slot || !onSlot.emplace(*slot, item).second) {
      elsewhere.push_back(item);
      continue;
    }
    const GridPlace place = grid->placeOf(*slot);
    lowest = GridPlace{std::min(lowest.column, place.column), std::min(lowest.row, place.row)};
    highest = GridPlace{std::max(highest.column, place.column), std::max(highest.row, place.row)};
  }
  if (grid) {
    // The default queue shows one column past the last one it uses; another flow shows the
    // display's columns and rows, and those it runs on to past them.
    const std::int64_t columns = gridColumns(*grid, visible);
    const std::int64_t usedColumns = highest.column + 1;
    const std::int64_t lastColumn =
        grid->flow == QueueFlow::rightTopDownThenLeft
            ? std::min(usedColumns + 1, std::max(columns, usedColumns)) - 1
            : std::max(columns - 1, highest.column);
    const std::int64_t lastRow = std::max(grid->rows - 1, highest.row);
    for (std::int64_t row = lowest.row; row <= lastRow; ++row) {
      std::string line;
      for (std::int64_t column = lastColumn; column >= lowest.column; --column) {
        const std::optional<std::int64_t> slot = grid->slotAt(GridPlace{column, row});
        const auto found = slot ? onSlot.find(*slot) : onSlot.end();
        const std::string cell = found == onSlot.end() ? "." : std::to_string(*found->second->rank);
        line += std::string(width + 1 - cell.size(), ' ') + cell;
      }
      text += line + "\n";
    }
  }
  std::sort(elsewhere.begin(), elsewhere.end(),
            [](const SceneItem* a, const SceneItem* b) { return *a->rank < *b->rank; });
  for (const SceneItem* item : elsewhere) {
    const std::string rankAndName =
        std::to_string(*item->rank) + " " + terminalText(item->name, false);
    if (isPlaced(*item)) {
      text += "  off the grid: " + rankAndName + " at (" + shortNumberText(item->position.x) +
              ", " + shortNumberText(item->position.y) + ")\n";
    } else {
      text += "  not placed:   " + rankAndName + "\n";
    }
  }
  return text;
}

}  // namespace

std::string queueMap(const DesktopScene& scene) {
  std::size_t width = 1;
  // The ranked items of each display's queue: the primary display's first.
  std::vector<std::vector<const SceneItem*>> queued(scene.otherDisplays.size() + 1);
  for (const SceneItem& item : scene.items) {
    if (!item.rank) continue;
    width = std::max(width, std::to_string(*item.rank).size());
    queued[std::min(item.display, scene.otherDisplays.size())].push_back(&item);
  }
  const Rect primaryVisible =
      scene.display ? desktopRects(*scene.display).visible : Rect{};
  std::string text = gridMap(scene.grid, primaryVisible, queued[0], width);
  for (std::size_t i = 0; i < scene.otherDisplays.size(); ++i) {
    const SceneDisplay& other = scene.otherDisplays[i];
    if (!other.grid || queued[i + 1].empty() || !scene.display) continue;
    const Rect frame = desktopRectOf(other.screen.frame, scene.display->frame);
    text += "display " + std::to_string(i + 2) + " (" + shortNumberText(frame.size.width) + " x " +
            shortNumberText(frame.size.height) + " at (" + shortNumberText(frame.origin.x) +
            ", " + shortNumberText(frame.origin.y) + ")):\n";
    text += gridMap(other.grid, desktopRectOf(other.screen.visibleFrame, scene.display->frame),
                    queued[i + 1], width);
  }
  return text;
}

}  // namespace tessary::cli
