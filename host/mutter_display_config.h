// The monitors of GNOME as its compositor, Mutter, lays them out: the reply of
// org.gnome.Mutter.DisplayConfig GetCurrentState on the session bus, which answers under
// Wayland (with or without Xwayland) and under X11 alike. Its logical monitors are the
// screens the shell and its desktop icons extension number; each is as large as the current
// mode of its first monitor, turned by its transform and, where the layout counts in logical
// pixels, divided by its scale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/session_bus.h"
#include "core/geometry.h"
#include "host/display_layout.h"

namespace tessary::host {

// One physical monitor: its connector ("DP-1") and the size of its current mode, if any.
struct MutterMonitor {
  std::string connector;
  std::optional<Size> currentMode;

  friend bool operator==(const MutterMonitor&, const MutterMonitor&) = default;
};

// One logical monitor: where it stands, its scale and transform (0 normal, 1 to 3 turned by
// 90, 180, 270 degrees, 4 to 7 the same flipped), whether it is the primary one, and the
// connectors of the monitors it shows.
struct MutterLogicalMonitor {
  std::int32_t x = 0;
  std::int32_t y = 0;
  double scale = 1;
  std::uint32_t transform = 0;
  bool primary = false;
  std::vector<std::string> connectors;

  friend bool operator==(const MutterLogicalMonitor&, const MutterLogicalMonitor&) = default;
};

// Mutter's "layout-mode" property.
enum class MutterLayoutMode : std::uint32_t { logical = 1, physical = 2 };

struct MutterDisplayState {
  std::vector<MutterMonitor> monitors;
  std::vector<MutterLogicalMonitor> logicalMonitors;
  MutterLayoutMode layoutMode = MutterLayoutMode::physical;

  friend bool operator==(const MutterDisplayState&, const MutterDisplayState&) = default;
};

// The state in a reply of GetCurrentState, read from its start. Throws BusError
// (invalidArguments when the reply holds other types).
MutterDisplayState readMutterState(const BusMessage& reply);

// The logical monitors in Mutter's order, the primary one marked, no work area; a logical
// monitor without a monitor in a current mode, or with a size or scale out of reason, is
// left out. No monitors when there is none left.
DisplayLayout displayLayoutOf(const MutterDisplayState& state);

// The layout of the Mutter of this session, asked afresh on every reading over its own
// connection to the session bus.
class MutterDisplayConfig final : public DisplayLayoutReading {
 public:
  // No monitors when the session bus or Mutter cannot be reached or Mutter answers
  // something else. Main thread.
  DisplayLayout displayLayout() override;
};

}  // namespace tessary::host
