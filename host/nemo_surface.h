// Nemo's desktop (nemo-desktop, Cinnamon's desktop) as a desktop surface. Nemo keeps an
// icon's position in the metadata of its file, "metadata::nemo-icon-position" = "x,y", the
// top-left corner of the 48-pixel icon image on the desktop window of the monitor named by
// "metadata::monitor"; it reads them when it starts. The icons of mounted volumes keep the
// same keys in $XDG_CONFIG_HOME/nemo/desktop-metadata. Main thread.
#pragma once

#include <memory>

#include "host/desktop_surface.h"
#include "host/metadata_desktop.h"
#include "host/real_desktop_environment.h"

namespace tessary::host {

MetadataDesktopTraits nemoTraits();
DesktopCommands nemoCommands();

// The surface over the running nemo-desktop of this user, with GIO, /proc and X11.
std::unique_ptr<DesktopSurface> makeNemoSurface(const RealDesktopEnvironment& environment);

}  // namespace tessary::host
