/*
 * Checks the path of an icon corner from text to numbers to a desktop point and back. The parser
 * is held to a table of accepted and refused texts, the formatter is read back through the parser,
 * and the two conversions are compared with worked points and with each other. Both conversions
 * depend on the frame's origin and half its icon side, so the cases vary both, including origins
 * left of and above zero.
 */
#include "host/icon_position.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessary::host {
namespace {

TEST(IconPositionTest, ParsesOnlyTwoWholeNumbersAroundOneComma) {
  struct Case {
    const char* text;
    std::optional<StoredIconPosition> expected;
  };
  // The twenty-digit number has the right form but exceeds the largest long long
  // (9223372036854775807). In "46,107,3" the split falls at the first comma, which leaves "107,3"
  // as y, no whole number.
  const Case cases[] = {
      {"46,107", StoredIconPosition{46, 107}},
      {"-12,0", StoredIconPosition{-12, 0}},
      {"0,-3", StoredIconPosition{0, -3}},
      {"", std::nullopt},
      {",", std::nullopt},
      {"46", std::nullopt},
      {"46,", std::nullopt},
      {",107", std::nullopt},
      {"46,107,3", std::nullopt},
      {" 46,107", std::nullopt},
      {"46, 107", std::nullopt},
      {"46.5,107", std::nullopt},
      {"+46,107", std::nullopt},
      {"46;107", std::nullopt},
      {"99999999999999999999,1", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseIconPosition(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(IconPositionTest, FormatReadsBack) {
  for (StoredIconPosition p : {StoredIconPosition{0, 0}, StoredIconPosition{1336, 81},
                               StoredIconPosition{-70, -1}}) {
    EXPECT_EQ(parseIconPosition(formatIconPosition(p)), p);
  }
  EXPECT_EQ(formatIconPosition({1336, 81}), "1336,81");
}

TEST(IconPositionTest, DesktopPointIsTheCentreOfTheIconImage) {
  const IconFrame primary{{0, 0}, 48};
  EXPECT_EQ(desktopPointOf({1336, 81}, primary), (Point{1360, 105}));
  const IconFrame rightMonitor{{1920, 0}, 48};
  EXPECT_EQ(desktopPointOf({10, 20}, rightMonitor), (Point{1954, 44}));
  const IconFrame wholeScreen{{-1280, -100}, 64};
  // -1280 + 1300 + 32 = 52 and -100 + 132 + 32 = 64.
  EXPECT_EQ(desktopPointOf({1300, 132}, wholeScreen), (Point{52, 64}));
}

TEST(IconPositionTest, StoredPositionRoundTripsWholePointsAndRoundsFractions) {
  const IconFrame frames[] = {{{0, 0}, 48}, {{1920, -200}, 48}, {{-1280, 0}, 64}};
  // The icon sides are even, so half a side is whole and rounding loses nothing.
  for (const auto& frame : frames) {
    for (Point p : {Point{1360, 105}, Point{0, 0}, Point{-30, 700}}) {
      const auto stored = storedPositionOf(p, frame);
      ASSERT_TRUE(stored);
      EXPECT_EQ(desktopPointOf(*stored, frame), p);
    }
  }
  const IconFrame frame{{0, 0}, 48};
  EXPECT_EQ(storedPositionOf({100.25, 80.5}, frame), (StoredIconPosition{76, 57}));
  // -0.5 - 24 = -24.5 becomes -25, and 23.5 - 24 = -0.5 becomes -1: halves move away from zero.
  EXPECT_EQ(storedPositionOf({-0.5, 23.5}, frame), (StoredIconPosition{-25, -1}));
}

TEST(IconPositionTest, NonFiniteOrHugePointsHaveNoStoredPosition) {
  const IconFrame frame{{0, 0}, 48};
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 1e300 is finite but far above the 1e12 limit.
  for (Point p : {Point{inf, 0}, Point{0, -inf}, Point{nan, 0}, Point{0, nan}, Point{1e300, 0}}) {
    EXPECT_FALSE(storedPositionOf(p, frame)) << p.x << "," << p.y;
  }
}

}  // namespace
}  // namespace tessary::host
