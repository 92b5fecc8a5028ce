#include "host/desktop_session.h"

#include <gtest/gtest.h>

namespace tessary::host {
namespace {

using namespace std::string_literals;

TEST(EnvironTest, ReadsTheSessionVariables) {
  struct Case {
    std::string text;
    SessionIdentity expected;
  };
  const Case cases[] = {
      {"", {"", "", "", ""}},
      {"DISPLAY=:0\0WAYLAND_DISPLAY=wayland-0\0XDG_SESSION_ID=2\0"
       "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus,guid=ab\0"s,
       {":0", "wayland-0", "2", "unix:path=/run/user/1000/bus,guid=ab"}},
      // The first of a name counts; the last entry may lack its NUL.
      {"DISPLAY=:1\0DISPLAY=:2\0XDG_SESSION_ID=5"s, {":1", "", "5", ""}},
      // Entries without "=", names that only begin alike, an empty value.
      {"DISPLAY\0MYDISPLAY=:3\0DISPLAYX=:4\0\0XDG_SESSION_ID=\0DISPLAY=:5\0"s,
       {":5", "", "", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseEnviron(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace tessary::host
