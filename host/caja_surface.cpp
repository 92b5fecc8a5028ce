// Caja's keys, commands and the composition of its surface.
#include "host/caja_surface.h"

#include "host/gio_metadata.h"
#include "host/real_desktop_surface.h"

namespace tessary::host {

// Holds what is Caja's own as plain data; makeCajaSurface passes it, together with cajaCommands,
// to makeRealDesktopSurface.
MetadataDesktopTraits cajaTraits() {
  MetadataDesktopTraits traits;
  traits.name = "caja";
  traits.title = "Caja's desktop (caja)";
  traits.positionKey = "caja-icon-position";
  traits.timestampKey = "caja-icon-position-timestamp";
  traits.layoutGroup = "directory";
  traits.autoLayoutKey = "caja-icon-view-auto-layout";
  traits.autoLayoutByDefault = false;
  traits.enableAdvice =
      "set caja-icon-view-auto-layout=false in the [directory] group of "
      "$XDG_CONFIG_HOME/caja/desktop-metadata while Caja is not running";
  return traits;
}

DesktopCommands cajaCommands() {
  // The first argument list ends the whole of Caja, and the second starts it again to draw the
  // desktop; without --no-default-window a restart would also open a file manager window.
  return {"caja", {"caja", "--quit"}, {"caja", "--no-default-window", "--force-desktop"}};
}

std::unique_ptr<DesktopSurface> makeCajaSurface(const RealDesktopEnvironment& environment) {
  return makeRealDesktopSurface(cajaTraits(), cajaCommands(), environment,
                                gsettingsBoolean("org.mate.caja.desktop", "volumes-visible", true));
}

}  // namespace tessary::host
