// The surface of a real metadata desktop (Nemo, Caja) over this user's session: the files'
// metadata through GIO, the desktop's own key file for volumes, its process through /proc and
// the display through X11. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/desktop_process.h"
#include "host/desktop_surface.h"
#include "host/metadata_desktop.h"
#include "host/real_desktop_environment.h"

namespace tessary::host {

// The desktop's key file is $XDG_CONFIG_HOME/<traits.name>/desktop-metadata. showStored as in
// MetadataDesktopParts: empty, the desktop is restarted to show new positions.
std::unique_ptr<DesktopSurface> makeRealDesktopSurface(
    MetadataDesktopTraits traits, DesktopCommands commands,
    const RealDesktopEnvironment& environment, bool volumesVisible,
    std::function<void(const std::vector<std::string>&)> showStored = {});

}  // namespace tessary::host
