// Nemo's desktop (nemo-desktop, Cinnamon's desktop) as a desktop surface. Nemo keeps an
// icon's position in the metadata of its file, "metadata::nemo-icon-position" = "x,y", the
// top-left corner of the 48-pixel icon image on the desktop window of the monitor named by
// "metadata::monitor"; it reads them when it starts. The icons of mounted volumes keep the
// same keys in $XDG_CONFIG_HOME/nemo/desktop-metadata. Nemo reads every stored position
// again whenever its desktop view is made anew, which a change of its "use-desktop-grid"
// setting does: positions are shown by turning that setting over and back (the icons vanish
// for a moment, the process keeps running). Where the setting is not installed or is locked
// down, Nemo is restarted instead. Main thread.
#pragma once

#include <memory>

#include "host/desktop_surface.h"
#include "host/metadata_desktop.h"
#include "host/real_desktop_environment.h"

namespace tessary::host {

MetadataDesktopTraits nemoTraits();
DesktopCommands nemoCommands();

// Makes the running Nemo show the positions stored for it by turning its "use-desktop-grid"
// setting over and back; throws FinderDesktopError::scriptFailed when the setting cannot be
// changed.
void showNemoStoredPositions();

// The surface over the running nemo-desktop of this user, with GIO, /proc and X11.
std::unique_ptr<DesktopSurface> makeNemoSurface(const RealDesktopEnvironment& environment);

}  // namespace tessary::host
