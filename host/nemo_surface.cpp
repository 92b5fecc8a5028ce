// Nemo's keys, commands and the composition of its surface.
#include "host/nemo_surface.h"

#include "host/gio_metadata.h"
#include "host/real_desktop_surface.h"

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
  return makeRealDesktopSurface(nemoTraits(), nemoCommands(), environment,
                                gsettingsBoolean("org.nemo.desktop", "volumes-visible", false));
}

}  // namespace tessary::host
