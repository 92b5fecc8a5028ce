// Nemo's keys, commands and the composition of its surface.
#include "host/nemo_surface.h"

#include <ctime>

#include "host/x11_display.h"

namespace tessary::host {

MetadataDesktopTraits nemoTraits() {
  MetadataDesktopTraits traits;
  traits.name = "nemo";
  traits.title = "Nemo's desktop (nemo-desktop)";
  traits.positionKey = "nemo-icon-position";
  traits.timestampKey = "nemo-icon-position-timestamp";
  traits.monitorKey = "monitor";
  traits.layoutGroup = "desktop-monitor-{monitor}";
  traits.autoLayoutKey = "nemo-icon-view-auto-layout";
  // A desktop that has never been told otherwise arranges itself.
  traits.autoLayoutByDefault = true;
  traits.enableAdvice = "turn off \"Auto-arrange\" in the desktop's context menu";
  return traits;
}

DesktopCommands nemoCommands() {
  return {"nemo-desktop", {"nemo-desktop", "--quit"}, {"nemo-desktop"}};
}

std::unique_ptr<DesktopSurface> makeNemoSurface(const RealDesktopEnvironment& environment) {
  MetadataDesktopParts parts;
  parts.desktopFolder = environment.desktopFolder;
  parts.volumeFolders = environment.volumeFolders();
  parts.volumesVisible = gsettingsBoolean("org.nemo.desktop", "volumes-visible", false);
  parts.files = std::make_unique<GioFileMetadata>();
  parts.desktop =
      std::make_unique<KeyFileMetadata>(environment.configHome / "nemo" / "desktop-metadata");
  parts.process = std::make_unique<DesktopProcess>(nemoCommands(), environment.uid);
  parts.display = std::make_unique<X11Display>();
  parts.now = [] { return static_cast<long long>(std::time(nullptr)); };
  return std::make_unique<MetadataDesktopSurface>(nemoTraits(), std::move(parts));
}

}  // namespace tessary::host
