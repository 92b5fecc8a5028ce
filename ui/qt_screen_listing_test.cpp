#include "ui/qt_screen_listing.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

TEST(QtScreenListingTest, ConvertsToBottomLeftOriginOfThePrimary) {
  // Primary 1440x900 with a 25-point top bar and a 70-point bottom panel; a second display
  // of 1920x1080 to its right, its top 100 points lower.
  const std::vector<Screen> screens = screensFromQt({
      {QRect(0, 0, 1440, 900), QRect(0, 25, 1440, 805)},
      {QRect(1440, 100, 1920, 1080), QRect(1440, 100, 1920, 1080)},
  });
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[0].frame, (Rect{{0, 0}, {1440, 900}}));
  EXPECT_EQ(screens[0].visibleFrame, (Rect{{0, 70}, {1440, 805}}));
  EXPECT_EQ(screens[1].frame, (Rect{{1440, -280}, {1920, 1080}}));
}

TEST(QtScreenListingTest, PrimaryAwayFromTheVirtualOrigin) {
  const std::vector<Screen> screens = screensFromQt({
      {QRect(1920, 200, 1280, 800), QRect(1920, 230, 1280, 770)},
      {QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080)},
  });
  EXPECT_EQ(screens[0].frame, (Rect{{0, 0}, {1280, 800}}));
  EXPECT_EQ(screens[0].visibleFrame, (Rect{{0, 0}, {1280, 770}}));
  EXPECT_EQ(screens[1].frame, (Rect{{-1920, -80}, {1920, 1080}}));
  EXPECT_TRUE(screensFromQt({}).empty());
}

TEST(QtScreenListingTest, ListsThePrimaryScreenFirst) {
  QtScreenListing listing;
  const std::vector<Screen> screens = listing.screens();
  ASSERT_FALSE(screens.empty());
  EXPECT_EQ(screens.front().frame.origin, (Point{0, 0}));
  EXPECT_GT(screens.front().frame.size.width, 0);
}

}  // namespace
}  // namespace tessary
