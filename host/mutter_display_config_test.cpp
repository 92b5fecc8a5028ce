// Mutter's display configuration: the layout of its logical monitors, and its reply read
// through a real connection to a private session bus, from a stand-in for Mutter that
// answers GetCurrentState as gnome-shell 43 did under `gnome-shell --headless --wayland
// --no-x11 --virtual-monitor 1280x1024 --virtual-monitor 1920x1080`:
//   (uint32 2, [(('Meta-0', 'MetaVendor', 'MetaVirtualMonitor', '0x00'),
//      [('1280x1024@60.000', 1280, 1024, 60.0, 1.0, [1.0],
//        {'is-current': <true>, 'is-preferred': <true>})],
//      {'is-builtin': <false>, 'display-name': <'MetaVendor'>}),
//     (('Meta-1', 'MetaVendor', 'MetaVirtualMonitor', '0x01'),
//      [('1920x1080@60.000', 1920, 1080, 60.0, 1.0, [1.0, 2.0],
//        {'is-current': <true>, 'is-preferred': <true>})],
//      {'is-builtin': <false>, 'display-name': <'MetaVendor'>})],
//    [(0, 0, 1.0, uint32 0, true, [('Meta-1', 'MetaVendor', 'MetaVirtualMonitor', '0x01')], {}),
//     (1920, 0, 1.0, 0, false, [('Meta-0', 'MetaVendor', 'MetaVirtualMonitor', '0x00')], {})],
//    {'layout-mode': <uint32 2>, 'legacy-ui-scaling-factor': <1>})
// The primary monitor is the second one connected, and the first logical monitor.
#include "host/mutter_display_config.h"

#include <poll.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "core/testing/examples.h"

namespace tessary::host {
namespace {

using namespace std::chrono_literals;

using examples::rect;

// Checks the conversion to a layout and the reading of the reply separately. The table test hands
// hand-written states straight to displayLayoutOf, with no bus involved. The bus tests start a
// FakeMutter, whose appendState serialises a state into a reply, and read it back over a second
// connection with readMutterState or MutterDisplayConfig. Each fake claims the same bus name, so
// only one can serve at a time, and it must be constructed before the call it is to answer.
const MutterDisplayState kRecordedTwoMonitors{
    {{"Meta-0", Size{1280, 1024}}, {"Meta-1", Size{1920, 1080}}},
    {{0, 0, 1.0, 0, true, {"Meta-1"}}, {1920, 0, 1.0, 0, false, {"Meta-0"}}},
    MutterLayoutMode::physical};

// Each case compares the whole layout, so the order of the monitors and the index of the primary
// one count as much as the rectangles.
TEST(MutterDisplayLayoutTest, LogicalMonitorsInTheirOrderWithThePrimaryMarked) {
  struct Case {
    const char* name;
    MutterDisplayState state;
    DisplayLayout layout;
  };
  // Some cases are worth tracing. At scale 2.0, 2880x1800 becomes 1440x900 in logical mode and
  // stays as it is in physical mode. In the case with four logical monitors the first three drop
  // out, so the primary, fourth in the state, has index 0 in the layout. The width of 1e9 exceeds
  // the limit of 65536, which leaves no monitor.
  const Case cases[] = {
      {"two monitors of different sizes, the primary connected second", kRecordedTwoMonitors,
       {{rect(0, 0, 1920, 1080), rect(1920, 0, 1280, 1024)}, 0, {}, {}}},
      {"the primary right of the other",
       {{{"DP-1", Size{1280, 1024}}, {"eDP-1", Size{1920, 1080}}},
        {{0, 0, 1.0, 0, false, {"DP-1"}}, {1280, 0, 1.0, 0, true, {"eDP-1"}}},
        MutterLayoutMode::physical},
       {{rect(0, 0, 1280, 1024), rect(1280, 0, 1920, 1080)}, 1, {}, {}}},
      {"logical pixels: the mode divided by the scale",
       {{{"eDP-1", Size{2880, 1800}}}, {{0, 0, 2.0, 0, true, {"eDP-1"}}},
        MutterLayoutMode::logical},
       {{rect(0, 0, 1440, 900)}, 0, {}, {}}},
      {"physical pixels: the mode as it is",
       {{{"eDP-1", Size{2880, 1800}}}, {{0, 0, 2.0, 0, true, {"eDP-1"}}},
        MutterLayoutMode::physical},
       {{rect(0, 0, 2880, 1800)}, 0, {}, {}}},
      {"turned by 90 and by 270 degrees (flipped): width and height swap",
       {{{"DP-1", Size{1920, 1080}}, {"DP-2", Size{1920, 1080}}},
        {{0, 0, 1.0, 1, true, {"DP-1"}}, {1080, 0, 1.0, 7, false, {"DP-2"}}},
        MutterLayoutMode::physical},
       {{rect(0, 0, 1080, 1920), rect(1080, 0, 1080, 1920)}, 0, {}, {}}},
      {"a mirrored pair counts once, by its first monitor",
       {{{"DP-1", Size{1920, 1080}}, {"HDMI-1", Size{1920, 1080}}},
        {{0, 0, 1.0, 0, true, {"DP-1", "HDMI-1"}}},
        MutterLayoutMode::physical},
       {{rect(0, 0, 1920, 1080)}, 0, {}, {}}},
      {"a monitor without a current mode, an unknown connector and a scale of 0 are left out",
       {{{"DP-1", std::nullopt}, {"DP-2", Size{1920, 1080}}},
        {{0, 0, 1.0, 0, false, {"DP-1"}},
         {0, 0, 1.0, 0, false, {"DP-9"}},
         {0, 0, 0.0, 0, false, {"DP-2"}},
         {0, 0, 1.0, 0, true, {"DP-2"}}},
        MutterLayoutMode::physical},
       {{rect(0, 0, 1920, 1080)}, 0, {}, {}}},
      {"a size beyond reason is left out",
       {{{"DP-1", Size{1e9, 1080}}}, {{0, 0, 1.0, 0, true, {"DP-1"}}},
        MutterLayoutMode::physical},
       {}},
      {"nothing at all", {}, {}},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, as all cases share one expectation.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(displayLayoutOf(c.state), c.layout);
  }
}

// Appends a variant of one basic type to an a{sv} being built.
template <typename T>
void appendProperty(sd_bus_message* m, const char* key, const char* type, T value) {
  // A dict entry can be opened only inside an "{sv}" array, so the caller must have opened one and
  // must close it afterwards.
  busCheck(sd_bus_message_open_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv"));
  busCheck(sd_bus_message_append(m, "s", key));
  // value goes through C varargs, so its type must fit the signature: an int for "b" and "i", a
  // std::uint32_t for "u", a C string for "s".
  busCheck(sd_bus_message_append(m, "v", type, value));
  busCheck(sd_bus_message_close_container(m));
}

// The reply as Mutter builds it, with the properties it sends besides those read: each
// monitor has a preferred mode that is not current before its current one.
void appendState(sd_bus_message* m, const MutterDisplayState& state) {
  // The serial, which readMutterState reads and drops. Its value does not affect the result.
  busCheck(sd_bus_message_append(m, "u", 2u));
  busCheck(sd_bus_message_open_container(m, SD_BUS_TYPE_ARRAY, "((ssss)a(siiddada{sv})a{sv})"));
  for (const MutterMonitor& monitor : state.monitors) {
    busCheck(sd_bus_message_open_container(m, SD_BUS_TYPE_STRUCT, "(ssss)a(siiddada{sv})a{sv}"));
    // Vendor, product and serial are the same for all monitors; the connector alone ties a logical
    // monitor to its monitor.
    busCheck(sd_bus_message_append(m, "(ssss)", monitor.connector.c_str(), "MetaVendor",
                                   "MetaVirtualMonitor", "0x00"));
    busCheck(sd_bus_message_open_container(m, SD_BUS_TYPE_ARRAY, "(siiddada{sv})"));
    busCheck(sd_bus_message_open_container(m, SD_BUS_TYPE_STRUCT, "siiddada{sv}"));
    // An array in the argument list is given as its length and then its elements: here 1 and 1.0,
    // one supported scale.
    busCheck(sd_bus_message_append(m, "siiddad", "640x480@60.000", 640, 480, 60.0, 1.0, 1, 1.0));
    busCheck(sd_bus_message_open_container(m, SD_BUS_TYPE_ARRAY, "{sv}"));
    // This mode carries no "is-current" at all, so a reader that took the first or the preferred
    // mode would report 640x480.
    appendProperty(m, "is-preferred", "b", 1);
    busCheck(sd_bus_message_close_container(m));
    busCheck(sd_bus_message_close_container(m));
    // A monitor without a current mode still sends the mode above, so its list is never empty.
    if (monitor.currentMode) {
      busCheck(sd_bus_message_open_container(m, SD_BUS_TYPE_STRUCT, "siiddada{sv}"));
      // The sizes are doubles in Size but "i" on the wire, and varargs convert nothing, hence the
      // casts. The scale array has two elements here: the count 2, then 1.0 and 2.0.
      busCheck(sd_bus_message_append(
          m, "siiddad", "current", static_cast<std::int32_t>(monitor.currentMode->width),
          static_cast<std::int32_t>(monitor.currentMode->height), 60.0, 1.0, 2, 1.0, 2.0));
      busCheck(sd_bus_message_open_container(m, SD_BUS_TYPE_ARRAY, "{sv}"));
      appendProperty(m, "is-current", "b", 1);
      appendProperty(m, "is-preferred", "b", 0);
      // Closes the properties, then the mode's struct. Containers close in the reverse order of
      // opening.
      busCheck(sd_bus_message_close_container(m));
      busCheck(sd_bus_message_close_container(m));
    }
    busCheck(sd_bus_message_close_container(m));
    busCheck(sd_bus_message_open_container(m, SD_BUS_TYPE_ARRAY, "{sv}"));
    // Monitor properties that readMonitor skips as a whole.
    appendProperty(m, "is-builtin", "b", 0);
    appendProperty(m, "display-name", "s", "MetaVendor");
    busCheck(sd_bus_message_close_container(m));
    busCheck(sd_bus_message_close_container(m));
  }
  busCheck(sd_bus_message_close_container(m));
  busCheck(sd_bus_message_open_container(m, SD_BUS_TYPE_ARRAY, "(iiduba(ssss)a{sv})"));
  for (const MutterLogicalMonitor& logical : state.logicalMonitors) {
    busCheck(sd_bus_message_open_container(m, SD_BUS_TYPE_STRUCT, "iiduba(ssss)a{sv}"));
    // The cast spells out that sd-bus takes a "b" as an int.
    busCheck(sd_bus_message_append(m, "iidub", logical.x, logical.y, logical.scale,
                                   logical.transform, static_cast<int>(logical.primary)));
    busCheck(sd_bus_message_open_container(m, SD_BUS_TYPE_ARRAY, "(ssss)"));
    for (const std::string& connector : logical.connectors) {
      busCheck(sd_bus_message_append(m, "(ssss)", connector.c_str(), "MetaVendor",
                                     "MetaVirtualMonitor", "0x00"));
    }
    busCheck(sd_bus_message_close_container(m));
    // An empty dictionary: the count 0 with no entries after it.
    busCheck(sd_bus_message_append(m, "a{sv}", 0));
    busCheck(sd_bus_message_close_container(m));
  }
  busCheck(sd_bus_message_close_container(m));
  busCheck(sd_bus_message_open_container(m, SD_BUS_TYPE_ARRAY, "{sv}"));
  // A key the reader does not ask for, so its variant is skipped unread.
  appendProperty(m, "legacy-ui-scaling-factor", "i", 1);
  // A property of the name read, but of another type, is passed over.
  appendProperty(m, "layout-mode", "s", "logical");
  appendProperty(m, "layout-mode", "u", static_cast<std::uint32_t>(state.layoutMode));
  busCheck(sd_bus_message_close_container(m));
}

// A stand-in for Mutter on the private session bus, answering GetCurrentState with state (or,
// with wrongTypes, with a reply of other types), served from a thread of its own.
class FakeMutter {
 public:
  // The fake has a connection of its own, apart from the reader's, so that its thread can answer
  // while the test waits for the reply.
  FakeMutter(MutterDisplayState state, bool wrongTypes)
      : state_(std::move(state)), wrongTypes_(wrongTypes), bus_(SessionBus::connect()) {
    // sd-bus keeps this pointer and hands it to getCurrentState as self, so the object must stay
    // at its address. The deleted copy operations below see to that.
    busCheck(sd_bus_add_object_vtable(bus_.get(), object_.out(), "/org/gnome/Mutter/DisplayConfig",
                                      "org.gnome.Mutter.DisplayConfig", kVtable, this));
    // The object is registered before the name is requested, so a caller that finds the name also
    // finds the method. ADD_FAILURE marks the test as failed but does not stop the constructor.
    if (!bus_.requestName("org.gnome.Mutter.DisplayConfig")) ADD_FAILURE() << "name taken";
    // Started last, when the members are initialised and the setup on bus_ is done; from here on
    // the loop alone uses the connection.
    loop_ = std::thread([this] {
      while (!done_) {
        pollfd watched{bus_.fd(), bus_.events(), 0};
        ::poll(&watched, 1, 20);
        bus_.processPending();
      }
    });
  }
  ~FakeMutter() {
    // The flag must be set before the join, or the loop would never end. Joining here also keeps
    // the thread from outliving the members it uses, and a std::thread destroyed while joinable
    // would terminate the program.
    done_ = true;
    loop_.join();
  }
  FakeMutter(const FakeMutter&) = delete;
  FakeMutter& operator=(const FakeMutter&) = delete;

 private:
  // Called by sd-bus on the loop's thread, from processPending. It only reads state_ and
  // wrongTypes_, which nothing changes after construction.
  static int getCurrentState(sd_bus_message* call, void* self, sd_bus_error*) {
    auto* fake = static_cast<FakeMutter*>(self);
    BusMessage reply;
    int r = sd_bus_message_new_method_return(call, reply.out());
    if (r < 0) return r;
    try {
      if (fake->wrongTypes_) {
        // The leading "u" matches the real reply, so reading gets past the serial and fails where
        // the array of monitors should begin but a string stands.
        busAppend(reply, "us", 2u, "no monitors here");
      } else {
        appendState(reply.get(), fake->state_);
      }
    } catch (const BusError& error) {
      // sd-bus is C code, so no exception may pass through it; the error becomes a return value.
      return -error.code;
    }
    // With a null bus, sd-bus sends on the connection the reply is attached to, the one the call
    // came in on.
    return sd_bus_send(nullptr, reply.get(), nullptr);
  }

  // Mutter's own signature, whatever this stand-in replies.
  static constexpr sd_bus_vtable kVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("GetCurrentState", "",
                    "ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv}", getCurrentState,
                    SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END,
  };

  MutterDisplayState state_;
  bool wrongTypes_;
  // Declared before object_, so that the slot is released first and the connection after it.
  SessionBus bus_;
  BusSlot object_;
  // Written by the destructor's thread and read by the loop, hence atomic.
  std::atomic<bool> done_{false};
  std::thread loop_;
};

TEST(MutterDisplayConfigTest, ReadsTheRecordedReplyThroughTheBus) {
  // The constructor returns with the name requested, so the calls below need no wait for the
  // service to appear.
  FakeMutter mutter(kRecordedTwoMonitors, false);
  SessionBus bus = SessionBus::connect();
  const BusMessage reply = bus.callMethod({"org.gnome.Mutter.DisplayConfig",
                                           "/org/gnome/Mutter/DisplayConfig",
                                           "org.gnome.Mutter.DisplayConfig", "GetCurrentState"},
                                          5s, "");
  // Compares the state as read, before any conversion, so a wrong connector, transform or mode
  // shows up here and not only through its effect on the layout.
  EXPECT_EQ(readMutterState(reply), kRecordedTwoMonitors);
  // The same answer read by the production path, which makes its own connection and its own call.
  EXPECT_EQ(MutterDisplayConfig().displayLayout(),
            (DisplayLayout{{rect(0, 0, 1920, 1080), rect(1920, 0, 1280, 1024)}, 0, {}, {}}));
}

// Physical is the default of MutterDisplayState, so only a logical state shows whether the
// property was read: 1440x900 if it was, 2880x1800 if not.
TEST(MutterDisplayConfigTest, LogicalLayoutModeIsRead) {
  MutterDisplayState scaled{{{"eDP-1", Size{2880, 1800}}}, {{0, 0, 2.0, 0, true, {"eDP-1"}}},
                            MutterLayoutMode::logical};
  FakeMutter mutter(scaled, false);
  EXPECT_EQ(MutterDisplayConfig().displayLayout(),
            (DisplayLayout{{rect(0, 0, 1440, 900)}, 0, {}, {}}));
}

TEST(MutterDisplayConfigTest, NoMutterOrAnotherAnswerGivesNoMonitors) {
  // Read before the fake exists, while nobody on the private bus owns Mutter's name. Moving this
  // below the next line would test the other case twice.
  EXPECT_TRUE(MutterDisplayConfig().displayLayout().monitors.empty());
  // The state stays empty because wrongTypes makes the fake send "us" instead of it.
  FakeMutter mutter({}, true);
  EXPECT_TRUE(MutterDisplayConfig().displayLayout().monitors.empty());
}

}  // namespace
}  // namespace tessary::host
