// Mutter's display configuration: the reply of GetCurrentState, read with sd-bus, and its
// logical monitors as a display layout.
#include "host/mutter_display_config.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <string_view>

namespace tessary::host {
namespace {

// Turns one D-Bus reply into a DisplayLayout in two steps. readMutterState walks the message into
// plain structs, and displayLayoutOf, which touches no bus, filters these and converts them to
// rectangles. The message has one read cursor that the helpers share, so fields must be taken in
// the order of the signature, and a container can be left only once its contents are read or
// skipped. Failures on the way surface as BusError, which MutterDisplayConfig turns into an empty
// layout.
constexpr double kMaxPixels = 1 << 16;

// Reads a variant of the one basic type wanted into value; skips a variant of another type.
// Returns whether value was read.
template <typename T>
bool readVariant(const BusMessage& message, const char* type, T* value) {
  char kind = 0;
  const char* contents = nullptr;
  // Peeking leaves the cursor where it is. For a variant, contents is the signature of the value
  // inside, so the type is known before anything is consumed.
  busCheck(sd_bus_message_peek_type(message.get(), &kind, &contents));
  if (kind == SD_BUS_TYPE_VARIANT && contents != nullptr && std::strcmp(contents, type) == 0) {
    // value passes through C varargs unchecked, so T must fit type: int for "b", std::uint32_t for
    // "u".
    busCheck(sd_bus_message_read(message.get(), "v", type, value));
    return true;
  }
  busCheck(sd_bus_message_skip(message.get(), "v"));
  return false;
}

// Reads an a{sv} of properties, calling take(key) for each entry while its variant is next;
// take reads it (with readVariant) or returns false to have it skipped.
template <typename Take>
void readProperties(const BusMessage& message, Take take) {
  sd_bus_message* m = message.get();
  busCheck(sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}"));
  // Entering returns 0 at the end of the array, which ends the loop; an empty array never runs it.
  while (busCheck(sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
    const char* key = nullptr;
    busRead(message, "s", &key);
    if (!take(std::string_view(key))) busCheck(sd_bus_message_skip(m, "v"));
    busCheck(sd_bus_message_exit_container(m));
  }
  busCheck(sd_bus_message_exit_container(m));
}

// Expects the caller to have entered the monitor's struct, and consumes all of its members so that
// the caller can leave it.
MutterMonitor readMonitor(const BusMessage& message) {
  sd_bus_message* m = message.get();
  MutterMonitor monitor;
  const char* connector = nullptr;
  const char* vendor = nullptr;
  const char* product = nullptr;
  const char* serial = nullptr;
  busRead(message, "(ssss)", &connector, &vendor, &product, &serial);
  monitor.connector = connector;
  busCheck(sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "(siiddada{sv})"));
  while (busCheck(sd_bus_message_enter_container(m, SD_BUS_TYPE_STRUCT, "siiddada{sv}")) > 0) {
    const char* id = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    double refresh = 0;
    double preferredScale = 0;
    busRead(message, "siidd", &id, &width, &height, &refresh, &preferredScale);
    busCheck(sd_bus_message_skip(m, "ad"));
    // sd-bus stores a "b" as an int, so a bool here would be overrun. Starting at 0 for each mode
    // makes a missing property mean not current.
    int current = 0;
    readProperties(message, [&](std::string_view key) {
      return key == "is-current" && readVariant(message, "b", &current);
    });
    busCheck(sd_bus_message_exit_container(m));
    // Without a current mode currentMode stays empty, and displayLayoutOf then passes over this
    // monitor.
    if (current) monitor.currentMode = Size{static_cast<double>(width), static_cast<double>(height)};
  }
  busCheck(sd_bus_message_exit_container(m));
  busCheck(sd_bus_message_skip(m, "a{sv}"));
  return monitor;
}

// Like readMonitor, works inside a struct the caller has entered and reads it to its end.
MutterLogicalMonitor readLogicalMonitor(const BusMessage& message) {
  sd_bus_message* m = message.get();
  MutterLogicalMonitor logical;
  int primary = 0;
  busRead(message, "iidub", &logical.x, &logical.y, &logical.scale, &logical.transform, &primary);
  logical.primary = primary != 0;
  busCheck(sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "(ssss)"));
  const char* connector = nullptr;
  const char* vendor = nullptr;
  const char* product = nullptr;
  const char* serial = nullptr;
  while (busCheck(sd_bus_message_read(m, "(ssss)", &connector, &vendor, &product, &serial)) > 0) {
    // The strings belong to the message, so they are copied to outlive it.
    logical.connectors.emplace_back(connector);
  }
  busCheck(sd_bus_message_exit_container(m));
  busCheck(sd_bus_message_skip(m, "a{sv}"));
  return logical;
}

}  // namespace

MutterDisplayState readMutterState(const BusMessage& reply) {
  sd_bus_message* m = reply.get();
  MutterDisplayState state;
  std::uint32_t serial = 0;
  // The serial is not kept; reading it moves the cursor on to the monitors.
  busRead(reply, "u", &serial);
  busCheck(sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "((ssss)a(siiddada{sv})a{sv})"));
  while (busCheck(sd_bus_message_enter_container(m, SD_BUS_TYPE_STRUCT,
                                                 "(ssss)a(siiddada{sv})a{sv}")) > 0) {
    state.monitors.push_back(readMonitor(reply));
    busCheck(sd_bus_message_exit_container(m));
  }
  busCheck(sd_bus_message_exit_container(m));
  busCheck(sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "(iiduba(ssss)a{sv})"));
  while (busCheck(sd_bus_message_enter_container(m, SD_BUS_TYPE_STRUCT, "iiduba(ssss)a{sv}")) > 0) {
    state.logicalMonitors.push_back(readLogicalMonitor(reply));
    busCheck(sd_bus_message_exit_container(m));
  }
  busCheck(sd_bus_message_exit_container(m));
  readProperties(reply, [&](std::string_view key) {
    std::uint32_t mode = 0;
    if (key != "layout-mode" || !readVariant(reply, "u", &mode)) return false;
    // Any other number leaves the default, physical.
    if (mode == static_cast<std::uint32_t>(MutterLayoutMode::logical)) {
      state.layoutMode = MutterLayoutMode::logical;
    }
    return true;
  });
  return state;
}

DisplayLayout displayLayoutOf(const MutterDisplayState& state) {
  DisplayLayout layout;
  for (const MutterLogicalMonitor& logical : state.logicalMonitors) {
    std::optional<Size> mode;
    for (const std::string& connector : logical.connectors) {
      for (const MutterMonitor& monitor : state.monitors) {
        // The first connector with a current mode decides; later ones of a mirrored group change
        // nothing.
        if (!mode && monitor.connector == connector) mode = monitor.currentMode;
      }
    }
    // Phrased as a negated range so that a NaN scale is left out too. It also keeps the division
    // below from meeting 0.
    if (!mode || !(logical.scale > 0 && logical.scale <= 16)) continue;
    Size size = *mode;
    // Odd transforms are the quarter turns, flipped or not: 1920x1080 under 1 or 7 becomes
    // 1080x1920.
    if (logical.transform % 2 == 1) size = {size.height, size.width};
    if (state.layoutMode == MutterLayoutMode::logical) {
      // Rounded to whole logical pixels: 1920x1080 at scale 1.75 gives 1097x617.
      size = {std::round(size.width / logical.scale), std::round(size.height / logical.scale)};
    }
    if (!(size.width >= 1 && size.width <= kMaxPixels && size.height >= 1 &&
          size.height <= kMaxPixels) ||
        std::abs(logical.x) > kMaxPixels || std::abs(logical.y) > kMaxPixels) {
      continue;
    }
    // Taken before the push, so it is the index this monitor is about to get. It counts only the
    // monitors kept, not those in state.
    if (logical.primary) layout.primary = layout.monitors.size();
    layout.monitors.push_back({{static_cast<double>(logical.x), static_cast<double>(logical.y)}, size});
  }
  return layout;
}

DisplayLayout MutterDisplayConfig::displayLayout() {
  try {
    SessionBus bus = SessionBus::connect();
    // Mutter gets two seconds to answer; a call that fails with BusError ends in the empty layout
    // below.
    const BusMessage reply = bus.callMethod(
        {"org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
         "org.gnome.Mutter.DisplayConfig", "GetCurrentState"},
        std::chrono::seconds(2), "");
    return displayLayoutOf(readMutterState(reply));
  } catch (const BusError&) {
    return {};
  }
}

}  // namespace tessary::host
