// The desktop of GNOME Shell: its desktop icons extension ("Desktop Icons NG", uuid
// ding@rastersoft.com) as a desktop surface. The extension runs its desktop as a gjs program
// (ding.js) and keeps an icon's position in the metadata of its file,
// "metadata::nautilus-icon-position" = "x,y": the global pixel two pixels into the top-left
// corner of the icon's cell. It rounds every icon to a cell of its grid over the work area of
// each monitor and shows one icon per cell. It picks up stored positions whenever an entry of
// the Desktop folder changes, so new positions are shown by an attribute change of one entry
// (its mode set to what it is), without a restart. Its own icons (Home, Trash, mounted
// volumes) are not managed. Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_grid.h"
#include "host/desktop_process.h"
#include "host/desktop_surface.h"
#include "host/display_layout.h"
#include "host/metadata_desktop.h"
#include "host/real_desktop_environment.h"

namespace tessary::host {

MetadataDesktopTraits dingTraits();

// One monitor's desktop as the extension describes it in its "desktopGeometry" action: the
// monitor and the margins it leaves free, in device pixels, and the monitor's scale.
struct DingDesktop {
  Rect monitor;
  double zoom = 1;
  double marginTop = 0;
  double marginBottom = 0;
  double marginLeft = 0;
  double marginRight = 0;
  long long monitorIndex = 0;
  long long primaryMonitor = 0;

  friend bool operator==(const DingDesktop&, const DingDesktop&) = default;
};

// The desktops the running extension describes, asked over the session bus; empty when it
// cannot be asked or answers something else. Never fails. Main thread.
std::vector<DingDesktop> readDingGeometry();

// layout with the usable area of each of its monitors that the extension describes (the one
// of the same rectangle): the monitor less the margins the extension leaves free, the area it
// lays its grid in. A monitor it does not describe keeps the area layout gives it.
DisplayLayout withDingAreas(DisplayLayout layout, const std::vector<DingDesktop>& geometry);

// The extension's cells on the primary monitor of layout, for its "icon-size" setting
// ("tiny", "small", "standard", "large"; any other counts as "standard"), in desktop
// coordinates: over the primary monitor's desktop in geometry when it describes one (the
// grid laid out in pixels of its scale, rounded up, as the extension does under X11), else
// over the primary monitor's work area at scale 1; nothing when not one cell fits.
std::optional<DesktopCells> dingCells(const DisplayLayout& layout,
                                      const std::vector<DingDesktop>& geometry,
                                      std::string_view iconSize);

// Whether a process is the extension's desktop program (gjs running its ding.js).
bool isDingProcess(const ProcessEntry& process);

// Makes a desktop that watches its folder read every entry again: sets the mode of the first
// of paths that is no symbolic link (the entry itself, never a link's target) to the mode it
// has. Returns whether one was changed so.
bool announceAttributeChange(const std::vector<std::string>& paths);

// The surface over the extension running in this session, with GIO and /proc; the monitors
// from Mutter (from X11 when it does not answer), their usable areas from the extension.
std::unique_ptr<DesktopSurface> makeDingSurface(const RealDesktopEnvironment& environment);

}  // namespace tessary::host
