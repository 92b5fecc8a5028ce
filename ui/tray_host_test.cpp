// The tray host, asked of a stand-in StatusNotifierItem watcher on a private session bus
// (the tests run under dbus-run-session).
#include "ui/tray_host.h"

#include <poll.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "base/session_bus.h"

namespace tessary {
namespace {

// A watcher serving IsStatusNotifierHostRegistered from a thread of its own, as kded's and
// the AppIndicator extension's do; a host registers with setHostRegistered.
class FakeWatcher {
 public:
  FakeWatcher() : bus_(SessionBus::connect()) {
    busCheck(sd_bus_add_object_vtable(bus_.get(), object_.out(), "/StatusNotifierWatcher",
                                      "org.kde.StatusNotifierWatcher", kVtable, this));
    if (!bus_.requestName("org.kde.StatusNotifierWatcher")) ADD_FAILURE() << "name taken";
    loop_ = std::thread([this] {
      while (!done_) {
        pollfd watched{bus_.fd(), bus_.events(), 0};
        ::poll(&watched, 1, 20);
        bus_.processPending();
      }
    });
  }
  ~FakeWatcher() {
    done_ = true;
    loop_.join();
  }
  FakeWatcher(const FakeWatcher&) = delete;
  FakeWatcher& operator=(const FakeWatcher&) = delete;

  void setHostRegistered(bool registered) { hostRegistered_ = registered ? 1 : 0; }

 private:
  static int hostRegistered(sd_bus*, const char*, const char*, const char*,
                            sd_bus_message* reply, void* self, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", static_cast<FakeWatcher*>(self)->hostRegistered_.load());
  }

  static constexpr sd_bus_vtable kVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_PROPERTY("IsStatusNotifierHostRegistered", "b", hostRegistered, 0, 0),
      SD_BUS_VTABLE_END,
  };

  std::atomic<int> hostRegistered_{0};
  SessionBus bus_;
  BusSlot object_;
  std::atomic<bool> done_{false};
  std::thread loop_;
};

TEST(TrayHostTest, OnlyAWatcherWithAHostShowsTheMenus) {
  EXPECT_FALSE(trayHostShowsMenus()) << "no watcher";
  FakeWatcher watcher;
  EXPECT_FALSE(trayHostShowsMenus()) << "a watcher without a host";
  watcher.setHostRegistered(true);
  EXPECT_TRUE(trayHostShowsMenus());
}

}  // namespace
}  // namespace tessary
