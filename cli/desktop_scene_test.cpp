// The scene as JSON and as a drawing, from scenes built here: what a script reading
// `show --json` can tell apart, and that the picture holds every icon the surface lists.
#include "cli/desktop_scene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/scene_drawing.h"
#include "core/url.h"

namespace tessary::cli {
namespace {

using ::testing::HasSubstr;

// The worked example's display: 1440 x 900, a 25-point top bar, a 70-point dock.
Screen workedExample() { return Screen{{{0, 0}, {1440, 900}}, {{0, 70}, {1440, 805}}}; }

DesktopScene sceneOf(Screen display, std::vector<SceneItem> items) {
  DesktopScene scene;
  scene.display = display;
  scene.grid = makeDesktopGrid(display.frame, display.visibleFrame, 112, 130);
  scene.items = std::move(items);
  return scene;
}

SceneItem item(std::string path, Point position, std::optional<std::size_t> rank) {
  const std::string name = path.substr(path.rfind('/', path.size() - 2) + 1);
  return SceneItem{std::move(path), name, position, rank};
}

nlohmann::json itemsOf(const DesktopScene& scene) {
  return nlohmann::json::parse(sceneJson(scene))["items"];
}

TEST(SceneJsonTest, NamesThatAreNotUtf8CanBeToldApartAndValidNamesStayAsTheyAre) {
  const std::string latin1E = "/home/u/Desktop/caf\xE9.txt";
  const std::string latin1Grave = "/home/u/Desktop/caf\xE8.txt";
  const std::string cut = "/home/u/Desktop/\xE6\x8A.txt";  // a UTF-8 sequence cut short
  const std::string valid = "/home/u/Desktop/\xE6\x8A\xA5\xE5\x91\x8A 100%.txt";  // 报告 100%
  const DesktopScene scene =
      sceneOf(workedExample(), {item(latin1E, unplacedPosition, 1), item(latin1Grave, {1360, 105}, 2),
                                item(cut, unplacedPosition, 3), item(valid, unplacedPosition, 4)});
  const nlohmann::json items = itemsOf(scene);
  ASSERT_EQ(items.size(), 4u);

  // The replaced forms look alike; the bytes do not, and give the path back.
  EXPECT_EQ(items[0]["path"], items[1]["path"]);
  std::map<std::string, std::string> rebuilt;
  for (const nlohmann::json& entry : items) {
    if (!entry.contains("pathBytes")) continue;
    std::string bytes;
    appendPercentDecoded(bytes, entry["pathBytes"].get<std::string>());
    rebuilt[bytes] = entry["pathBytes"].get<std::string>();
  }
  EXPECT_EQ(rebuilt.size(), 3u);
  EXPECT_EQ(rebuilt[latin1E], "/home/u/Desktop/caf%E9.txt");
  EXPECT_EQ(rebuilt[latin1Grave], "/home/u/Desktop/caf%E8.txt");
  EXPECT_EQ(rebuilt[cut], "/home/u/Desktop/%E6%8A.txt");

  EXPECT_EQ(items[3], (nlohmann::json{{"path", valid}, {"x", -1}, {"y", -1}}));
}

// The icon squares of a drawing (the shapes that carry an item's path), by path.
std::map<std::string, Shape> iconsOf(const Drawing& drawing) {
  std::map<std::string, Shape> icons;
  for (const Shape& shape : drawing.shapes) {
    if (shape.kind == Shape::Kind::rect && !shape.title.empty()) icons.emplace(shape.title, shape);
  }
  return icons;
}

bool inside(const Shape& icon, const Drawing& drawing) {
  return icon.x >= 0 && icon.y >= 0 && icon.x + icon.width <= drawing.width &&
         icon.y + icon.height <= drawing.height;
}

std::string pathOf(int i) { return "/home/u/Desktop/file " + std::to_string(i) + ".txt"; }

TEST(SceneDrawingTest, EveryIconIsInThePictureAndTheOnesTheDisplayDoesNotShowFollowTheQueue) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::string name;
    Screen display;
    std::vector<SceneItem> items;
    std::vector<std::string> belowInQueueOrder;  // the icons drawn below the display
  };
  std::vector<Case> cases;
  {
    // Twenty icons never placed, listed by path but queued in another order, and one the
    // queue does not hold (it comes last).
    Case c{"twenty never placed", workedExample(), {}, {}};
    for (int i = 0; i < 20; ++i) c.items.push_back(item(pathOf(i), unplacedPosition, 20 - i));
    c.items.push_back(item("/media/u/STICK/", unplacedPosition, std::nullopt));
    c.items.push_back(item(pathOf(99), {1360, 105}, 21));
    for (int i = 19; i >= 0; --i) c.belowInQueueOrder.push_back(pathOf(i));
    c.belowInQueueOrder.push_back("/media/u/STICK/");
    cases.push_back(std::move(c));
  }
  {
    // Placed beyond the display's edges (columns past the left edge), or nowhere at all.
    Case c{"placed off the display", workedExample(), {}, {}};
    c.items = {item(pathOf(1), {-100, 105}, 3), item(pathOf(2), {1360, 2000}, 1),
               item(pathOf(3), {kNaN, kNaN}, 2), item(pathOf(4), unplacedPosition, 4),
               item(pathOf(5), {1360, 105}, 5)};
    c.belowInQueueOrder = {pathOf(4), pathOf(2), pathOf(3), pathOf(1)};
    cases.push_back(std::move(c));
  }
  {
    // A display narrower than one strip row of the worked example.
    Case c{"narrow display", Screen{{{0, 0}, {300, 600}}, {{0, 0}, {300, 600}}}, {}, {}};
    for (int i = 0; i < 7; ++i) c.items.push_back(item(pathOf(i), unplacedPosition, i + 1));
    for (int i = 0; i < 7; ++i) c.belowInQueueOrder.push_back(pathOf(i));
    cases.push_back(std::move(c));
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DesktopScene scene;
    scene.display = c.display;
    scene.items = c.items;
    const Drawing drawing = drawingOf(scene);
    const std::map<std::string, Shape> icons = iconsOf(drawing);
    ASSERT_EQ(icons.size(), c.items.size());
    for (const auto& [path, icon] : icons) EXPECT_TRUE(inside(icon, drawing)) << path;

    // Below the display, row by row and left to right, in queue order.
    const double displayBottom = c.display.frame.size.height + 20;
    std::vector<const Shape*> below;
    for (const auto& [path, icon] : icons) {
      if (icon.y > displayBottom) below.push_back(&icon);
    }
    std::sort(below.begin(), below.end(), [](const Shape* a, const Shape* b) {
      return a->y != b->y ? a->y < b->y : a->x < b->x;
    });
    std::vector<std::string> order;
    for (const Shape* icon : below) order.push_back(icon->title);
    EXPECT_EQ(order, c.belowInQueueOrder);
  }
}

TEST(SceneDrawingTest, ALegendSaysWhatTheNumbersAndTheStripMean) {
  const auto legend = [](const DesktopScene& scene) {
    std::string texts;
    for (const Shape& shape : drawingOf(scene).shapes) {
      if (shape.kind == Shape::Kind::text) texts += shape.text + "\n";
    }
    return texts;
  };
  const std::string placed = legend(sceneOf(workedExample(), {item(pathOf(1), {1360, 105}, 1)}));
  EXPECT_THAT(placed, HasSubstr("slot, numbered from 0"));
  EXPECT_THAT(placed, HasSubstr("place in the queue, from 1"));
  EXPECT_THAT(placed, ::testing::Not(HasSubstr("below the display")));
  const std::string unplaced = legend(sceneOf(workedExample(), {item(pathOf(1), unplacedPosition, 1)}));
  EXPECT_THAT(unplaced, HasSubstr("below the display: icons it does not show"));
  EXPECT_THAT(unplaced, HasSubstr("never placed (in queue order)"));
}

}  // namespace
}  // namespace tessary::cli

namespace tessary::cli {
namespace {

TEST(QueueMapTest, EachDisplaysQueueIsMappedOnItsOwnGrid) {
  DesktopScene scene = sceneOf(workedExample(), {});
  // A second display right of the primary one, 1280 x 1024 and bottom-aligned with it; a third
  // one too small for a grid.
  const Screen second{{{1440, 0}, {1280, 1024}}, {{1440, 0}, {1280, 1024}}};
  scene.otherDisplays.push_back(SceneDisplay{
      second, makeDesktopGrid(desktopRectOf(second.frame, scene.display->frame),
                              desktopRectOf(second.visibleFrame, scene.display->frame), 112, 130)});
  scene.otherDisplays.push_back(SceneDisplay{Screen{{{2720, 0}, {100, 100}}, {{2720, 0}, {100, 100}}},
                                             std::nullopt});
  const DesktopGrid& primary = *scene.grid;
  const DesktopGrid& other = *scene.otherDisplays[0].grid;
  scene.items = {item("/d/a", primary.slotPoint(0), 1), item("/d/b", primary.slotPoint(1), 2),
                 item("/d/c", other.slotPoint(1), 1), item("/d/d", unplacedPosition, 3)};
  scene.items[2].display = 1;
  EXPECT_EQ(queueMap(scene),
            " . 1\n . 2\n . .\n . .\n . .\n . .\n"
            "  not placed:   3 d\n"
            "display 2 (1280 x 1024 at (1440, -124)):\n"
            " . .\n . 1\n . .\n . .\n . .\n . .\n . .\n . .\n");
}

}  // namespace
}  // namespace tessary::cli
