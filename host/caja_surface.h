// Caja's desktop (MATE's file manager drawing the desktop) as a desktop surface. Caja keeps
// an icon's position in the metadata of its file, "metadata::caja-icon-position" = "x,y",
// the top-left corner of the 48-pixel icon image counted from the top left of the whole
// screen; it reads them when it starts. The icons of mounted volumes keep the same keys in
// $XDG_CONFIG_HOME/caja/desktop-metadata. Restarting Caja also closes its open windows.
// Main thread.
#pragma once

#include <memory>

#include "host/desktop_surface.h"
#include "host/metadata_desktop.h"
#include "host/real_desktop_environment.h"

namespace tessary::host {

MetadataDesktopTraits cajaTraits();
DesktopCommands cajaCommands();

// The surface over the running caja of this user, with GIO, /proc and X11.
std::unique_ptr<DesktopSurface> makeCajaSurface(const RealDesktopEnvironment& environment);

}  // namespace tessary::host
