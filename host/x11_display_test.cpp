// Tests of the X display reading without an X server.
#include "host/x11_display.h"

#include <gtest/gtest.h>

namespace tessary::host {
namespace {

TEST(X11DisplayTest, ADisplayThatIsNotThereHasNoMonitors) {
  X11Display display(":65000");
  const DisplayLayout layout = display.displayLayout();
  EXPECT_TRUE(layout.monitors.empty());
  EXPECT_FALSE(layout.workArea.has_value());
}

}  // namespace
}  // namespace tessary::host
