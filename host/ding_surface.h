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

// The extension's cells on the primary monitor of layout (its work area there, desktop
// coordinates) for its "icon-size" setting ("tiny", "small", "standard", "large"; any other
// counts as "standard"); nothing when not one cell fits.
std::optional<CellGrid> dingCells(const DisplayLayout& layout, std::string_view iconSize);

// Whether a process is the extension's desktop program (gjs running its ding.js).
bool isDingProcess(const ProcessEntry& process);

// Makes a desktop that watches its folder read every entry again: sets the mode of the first
// of paths that is no symbolic link (the entry itself, never a link's target) to the mode it
// has. Returns whether one was changed so.
bool announceAttributeChange(const std::vector<std::string>& paths);

// The surface over the extension running in this session, with GIO, /proc and X11.
std::unique_ptr<DesktopSurface> makeDingSurface(const RealDesktopEnvironment& environment);

}  // namespace tessary::host
