// The names of display geometries, under which the layouts per geometry are kept.
#include "core/screens.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

TEST(GeometryNameTest, WidthHeightAndSignedOriginWithoutNeedlessFractions) {
  struct Case {
    Rect frame;
    const char* name;
  };
  const Case cases[] = {
      {{{0, 0}, {1920, 1080}}, "1920x1080+0+0"},
      {{{-0.0, -0.0}, {1280, 800}}, "1280x800+0+0"},
      {{{-1280, 200}, {1280, 800}}, "1280x800-1280+200"},
      {{{0.5, 0}, {1440.25, 900}}, "1440.25x900+0.5+0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(geometryName(Screen{c.frame, c.frame}), c.name);
  }
  // The rest of the screen does not name it.
  EXPECT_EQ(geometryName(Screen{{{0, 0}, {1920, 1080}}, {{0, 70}, {1920, 1000}}}),
            "1920x1080+0+0");
}

}  // namespace
}  // namespace tessary
