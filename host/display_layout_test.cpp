#include "host/display_layout.h"

#include <gtest/gtest.h>

namespace tessary::host {
namespace {

Rect rect(double x, double y, double w, double h) { return {{x, y}, {w, h}}; }

TEST(DisplayLayoutTest, NoMonitorsGiveNoScreens) {
  EXPECT_TRUE(screensOf({}).empty());
  EXPECT_EQ(monitorOrigin({}, 0), (Point{0, 0}));
}

TEST(DisplayLayoutTest, SingleMonitorWithPanelsFlipsTheWorkArea) {
  // A 1440x900 monitor with a 25-pixel top panel and a 70-pixel bottom panel.
  const DisplayLayout layout{{rect(0, 0, 1440, 900)}, 0, rect(0, 25, 1440, 805)};
  const auto screens = screensOf(layout);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].frame, rect(0, 0, 1440, 900));
  EXPECT_EQ(screens[0].visibleFrame, rect(0, 70, 1440, 805));
}

TEST(DisplayLayoutTest, PrimaryComesFirstAndIsTheOrigin) {
  // Left monitor 1280x1024 at (0,0), primary 1920x1080 at (1280,0) right of it; the work
  // area spans both screens minus a 30-pixel top panel.
  const DisplayLayout layout{
      {rect(0, 0, 1280, 1024), rect(1280, 0, 1920, 1080)}, 1, rect(0, 30, 3200, 994)};
  const auto screens = screensOf(layout);
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[0].frame, rect(0, 0, 1920, 1080));
  EXPECT_EQ(screens[0].visibleFrame, rect(0, 56, 1920, 994));
  // The left monitor reaches 56 pixels below the primary's bottom edge.
  EXPECT_EQ(screens[1].frame, rect(-1280, 56, 1280, 1024));
  EXPECT_EQ(screens[1].visibleFrame, rect(-1280, 56, 1280, 994));

  EXPECT_EQ(monitorOrigin(layout, 0), (Point{-1280, 0}));
  EXPECT_EQ(monitorOrigin(layout, 1), (Point{0, 0}));
  EXPECT_EQ(monitorOrigin(layout, -1), (Point{0, 0}));
  EXPECT_EQ(monitorOrigin(layout, 7), (Point{0, 0}));
}

TEST(DisplayLayoutTest, WorkAreaOutsideTheMonitorLeavesTheWholeMonitor) {
  const DisplayLayout layout{{rect(0, 0, 800, 600)}, 3, rect(900, 0, 100, 100)};
  const auto screens = screensOf(layout);
  ASSERT_EQ(screens.size(), 1u);  // an out-of-range primary falls back to the first monitor
  EXPECT_EQ(screens[0].visibleFrame, rect(0, 0, 800, 600));
}

}  // namespace
}  // namespace tessary::host
