/*
 * Assembles the file, key file, process, display and clock parts for a metadata desktop and hands
 * them over to the new surface, keeping nothing between calls.
 */
#include "host/real_desktop_surface.h"

#include <ctime>
#include <utility>

#include "host/gio_metadata.h"
#include "host/x11_display.h"

namespace tessary::host {

std::unique_ptr<DesktopSurface> makeRealDesktopSurface(
    MetadataDesktopTraits traits, DesktopCommands commands,
    const RealDesktopEnvironment& environment, bool volumesVisible,
    std::function<void(const std::vector<std::string>&)> showStored) {
  MetadataDesktopParts parts;
  parts.desktopFolder = environment.desktopFolder;
  parts.volumeFolders = environment.volumeFolders();
  parts.volumesVisible = volumesVisible;
  parts.files = std::make_unique<GioFileMetadata>();
  // Needs traits.name, so it must run before the return statement moves traits away.
  parts.desktop = std::make_unique<KeyFileMetadata>(environment.configHome / traits.name /
                                                    "desktop-metadata");
  parts.process = std::make_unique<DesktopProcess>(std::move(commands), environment.session);
  parts.display = std::make_unique<X11Display>();
  // The time is read at each call, not once here, in whole seconds.
  parts.now = [] { return static_cast<long long>(std::time(nullptr)); };
  parts.showStored = std::move(showStored);
  return std::make_unique<MetadataDesktopSurface>(std::move(traits), std::move(parts));
}

}  // namespace tessary::host
