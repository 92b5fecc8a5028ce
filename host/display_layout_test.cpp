#include "host/display_layout.h"

#include <gtest/gtest.h>

#include "core/testing/examples.h"
#include "host/testing/desktop_fakes.h"

namespace tessary::host {
namespace {

using examples::rect;

TEST(DisplayLayoutTest, NoMonitorsGiveNoScreens) {
  EXPECT_TRUE(screensOf({}).empty());
  EXPECT_EQ(monitorOrigin({}, 0), (Point{0, 0}));
}

TEST(DisplayLayoutTest, SingleMonitorWithPanelsFlipsTheWorkArea) {
  // A 1440x900 monitor with a 25-pixel top panel and a 70-pixel bottom panel.
  const DisplayLayout layout{{rect(0, 0, 1440, 900)}, 0, rect(0, 25, 1440, 805), {}};
  const auto screens = screensOf(layout);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].frame, rect(0, 0, 1440, 900));
  EXPECT_EQ(screens[0].visibleFrame, rect(0, 70, 1440, 805));
}

TEST(DisplayLayoutTest, PrimaryComesFirstAndIsTheOrigin) {
  // Left monitor 1280x1024 at (0,0), primary 1920x1080 at (1280,0) right of it; the work
  // area spans both screens minus a 30-pixel top panel.
  const DisplayLayout layout{
      {rect(0, 0, 1280, 1024), rect(1280, 0, 1920, 1080)}, 1, rect(0, 30, 3200, 994), {}};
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
  const DisplayLayout layout{{rect(0, 0, 800, 600)}, 3, rect(900, 0, 100, 100), {}};
  const auto screens = screensOf(layout);
  ASSERT_EQ(screens.size(), 1u);  // an out-of-range primary falls back to the first monitor
  EXPECT_EQ(screens[0].visibleFrame, rect(0, 0, 800, 600));
}

TEST(DisplayLayoutTest, EachMonitorsOwnUsableAreaCountsInsteadOfTheWorkArea) {
  // The primary 1920x1080 below a 32-pixel top bar, the 1280x1024 one right of it free; the
  // work area of the window system spans both.
  DisplayLayout layout{{rect(0, 0, 1920, 1080), rect(1920, 0, 1280, 1024)}, 0,
                       rect(0, 0, 3200, 1080),
                       {rect(0, 32, 1920, 1048), rect(1920, 0, 1280, 1024)}};
  auto screens = screensOf(layout);
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[0].visibleFrame, rect(0, 0, 1920, 1048));
  EXPECT_EQ(screens[1].frame, rect(1920, 56, 1280, 1024));
  EXPECT_EQ(screens[1].visibleFrame, rect(1920, 56, 1280, 1024));
  // Areas that do not name every monitor are not used.
  layout.usableAreas.pop_back();
  layout.workArea = rect(0, 40, 3200, 1040);
  EXPECT_EQ(screensOf(layout)[0].visibleFrame, rect(0, 0, 1920, 1040));
}

using testing::FixedDisplay;

TEST(FallbackDisplayTest, TheDesktopsOwnLayoutElseTheWindowSystemsForOneMonitor) {
  const DisplayLayout own{{rect(0, 0, 1920, 1080), rect(1920, 0, 1280, 1024)}, 0, {},
                          {rect(0, 32, 1920, 1048), rect(1920, 0, 1280, 1024)}};
  const DisplayLayout oneX11Monitor{{rect(0, 0, 1440, 900)}, 0, rect(0, 32, 1440, 868), {}};
  // Under Xwayland the work area of two monitors is their bounding box less the top bar.
  const DisplayLayout twoX11Monitors{{rect(0, 0, 1920, 1080), rect(1920, 0, 1280, 1024)}, 0,
                                     rect(0, 32, 3200, 1048), {}};
  struct Case {
    const char* name;
    DisplayLayout own;
    DisplayLayout fallback;
    DisplayLayout read;
  };
  const Case cases[] = {
      {"the desktop's own", own, oneX11Monitor, own},
      {"X11 with one monitor, its work area kept", {}, oneX11Monitor, oneX11Monitor},
      {"X11 with two monitors, the spanning work area dropped", {}, twoX11Monitors,
       {twoX11Monitors.monitors, 0, std::nullopt, {}}},
      {"neither", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FallbackDisplay display(std::make_unique<FixedDisplay>(c.own),
                            std::make_unique<FixedDisplay>(c.fallback));
    EXPECT_EQ(display.displayLayout(), c.read);
  }
}

}  // namespace
}  // namespace tessary::host
