// The session bus driven by Qt's event loop, on a private bus (dbus-run-session): callers on
// other threads are answered while the loop runs, and only then.
#include "ui/qt_session_bus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "ui/testing/qt_wait.h"

namespace tessary {
namespace {

using namespace std::chrono_literals;

TEST(QtSessionBusTest, CallersAreAnsweredFromTheEventLoop) {
  SessionBus served = SessionBus::connect();
  const std::string name = served.uniqueName();
  QtSessionBus driver(served);
  // sd-bus answers org.freedesktop.DBus.Peer.Ping itself, when the connection is processed.
  auto pings = std::async(std::launch::async, [name] {
    SessionBus caller = SessionBus::connect();
    for (int i = 0; i < 3; ++i) {
      caller.callMethod({name, "/", "org.freedesktop.DBus.Peer", "Ping"}, kBusCallTimeout, "");
    }
    return true;
  });
  ASSERT_TRUE(testing::waitUntil([&] { return pings.wait_for(0s) == std::future_status::ready; }));
  EXPECT_TRUE(pings.get());
  EXPECT_TRUE(driver.connected());
}

TEST(QtSessionBusTest, ACallOfItsOwnWhileTheLoopRunsIsNotDisturbed) {
  SessionBus served = SessionBus::connect();
  QtSessionBus driver(served);
  // A synchronous call from the loop's thread reads other messages on the way; the driver
  // dispatches them on the next turn.
  EXPECT_TRUE(served.nameHasOwner("org.freedesktop.DBus"));
  testing::drainEvents();
  EXPECT_TRUE(driver.connected());
}

}  // namespace
}  // namespace tessary
