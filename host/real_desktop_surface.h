// The surface of a real metadata desktop (Nemo, Caja) over this user's session: the files'
// metadata through GIO, the desktop's own key file for volumes, its process through /proc and
// the display through X11. Main thread.
#pragma once

#include <memory>

#include "host/desktop_process.h"
#include "host/desktop_surface.h"
#include "host/metadata_desktop.h"
#include "host/real_desktop_environment.h"

namespace tessary::host {

// The desktop's key file is $XDG_CONFIG_HOME/<traits.name>/desktop-metadata.
std::unique_ptr<DesktopSurface> makeRealDesktopSurface(MetadataDesktopTraits traits,
                                                       DesktopCommands commands,
                                                       const RealDesktopEnvironment& environment,
                                                       bool volumesVisible);

}  // namespace tessary::host
