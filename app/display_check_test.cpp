// Which variables and probes count as a display the tray application can use.
#include "app/display_check.h"

#include <gtest/gtest.h>

#include <set>

namespace tessary {
namespace {

TEST(GraphicalDisplayFound, NeedsAPlatformThatCanConnect) {
  const std::set<std::string> openDisplays = {":0"};
  const std::set<std::string> sockets = {"/run/user/1000/wayland-0", "/tmp/elsewhere"};
  const DisplayProbes probes{
      .xDisplayOpens = [&](const std::string& d) { return openDisplays.contains(d); },
      .socketExists = [&](const std::string& p) { return sockets.contains(p); },
  };
  struct Case {
    DisplayVariables variables;
    bool found;
  };
  const Case cases[] = {
      {{"", "", "", "/run/user/1000"}, false},                 // a bare terminal
      {{"", ":0", "", ""}, true},                              // X
      {{"", ":7", "", ""}, false},                             // an X display that is gone
      {{"", "", "wayland-0", "/run/user/1000"}, true},         // Wayland
      {{"", "", "wayland-1", "/run/user/1000"}, false},        // no such compositor
      {{"", "", "/tmp/elsewhere", ""}, true},                  // an absolute socket path
      {{"", "", "wayland-0", ""}, false},                      // no runtime folder
      {{"offscreen", "", "", ""}, true},                       // needs no display
      {{"minimal", "", "", ""}, true},
      {{"xcb", "", "wayland-0", "/run/user/1000"}, false},     // X asked for, only Wayland there
      {{"xcb:nomitshm", ":0", "", ""}, true},
      {{"wayland;xcb", ":0", "", ""}, true},                   // the second alternative works
      {{"wayland-egl", "", "wayland-0", "/run/user/1000"}, true},
      {{";", "", "", ""}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(graphicalDisplayFound(c.variables, probes), c.found)
        << "'" << c.variables.qtPlatform << "' '" << c.variables.display << "' '"
        << c.variables.waylandDisplay << "'";
  }
}

}  // namespace
}  // namespace tessary
