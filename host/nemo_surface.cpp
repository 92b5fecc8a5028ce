// Nemo's keys, commands and the composition of its surface.
#include "host/nemo_surface.h"

#include "desktop/finder_desktop_error.h"
#include "host/gio_metadata.h"
#include "host/real_desktop_surface.h"

namespace tessary::host {
namespace {

constexpr const char* kNemoDesktopSchema = "org.nemo.desktop";
constexpr const char* kNemoGridKey = "use-desktop-grid";

}  // namespace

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

void showNemoStoredPositions() {
  // Nemo makes its view anew on each change it sees; the pause lets it see the first one
  // before the second, also through a settings backend that is a watched file.
  if (!flipGsettingsBoolean(kNemoDesktopSchema, kNemoGridKey, std::chrono::milliseconds(300))) {
    throw FinderDesktopError::scriptFailed(
        "stored the icon positions, but Nemo's desktop cannot be made to show them: its "
        "setting use-desktop-grid cannot be changed");
  }
}

std::unique_ptr<DesktopSurface> makeNemoSurface(const RealDesktopEnvironment& environment) {
  std::function<void(const std::vector<std::string>&)> showStored;
  if (gsettingsWritable(kNemoDesktopSchema, kNemoGridKey)) {
    showStored = [](const std::vector<std::string>&) { showNemoStoredPositions(); };
  }
  return makeRealDesktopSurface(nemoTraits(), nemoCommands(), environment,
                                gsettingsBoolean(kNemoDesktopSchema, "volumes-visible", false),
                                std::move(showStored));
}

}  // namespace tessary::host
