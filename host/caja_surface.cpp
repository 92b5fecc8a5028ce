// Caja's keys, commands and the composition of its surface.
#include "host/caja_surface.h"

#include <ctime>

#include "host/x11_display.h"

namespace tessary::host {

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
  return {"caja", {"caja", "--quit"}, {"caja", "--no-default-window", "--force-desktop"}};
}

std::unique_ptr<DesktopSurface> makeCajaSurface(const RealDesktopEnvironment& environment) {
  MetadataDesktopParts parts;
  parts.desktopFolder = environment.desktopFolder;
  parts.volumeFolders = environment.volumeFolders();
  parts.volumesVisible = gsettingsBoolean("org.mate.caja.desktop", "volumes-visible", true);
  parts.files = std::make_unique<GioFileMetadata>();
  parts.desktop =
      std::make_unique<KeyFileMetadata>(environment.configHome / "caja" / "desktop-metadata");
  parts.process = std::make_unique<DesktopProcess>(cajaCommands(), environment.uid);
  parts.display = std::make_unique<X11Display>();
  parts.now = [] { return static_cast<long long>(std::time(nullptr)); };
  return std::make_unique<MetadataDesktopSurface>(cajaTraits(), std::move(parts));
}

}  // namespace tessary::host
