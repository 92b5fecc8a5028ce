// KDE Plasma's desktop (the folder view containment of plasmashell) as a desktop surface.
//
// Items are the visible entries of the Desktop folder, sorted by name (bytewise); folders
// end with "/". Plasma rounds every icon to a cell of its grid and keeps, per screen
// resolution, the cell of each icon in the folder view's configuration (see
// plasma_folder_view.h); the surface reads and writes them in the running plasmashell
// through its scripting interface, which shows new positions at once: no restart, no
// blink. While plasmashell does not run, the surface reads and writes the folder view's
// configuration file instead ($XDG_CONFIG_HOME/plasma-org.kde.plasma.desktop-appletsrc; the
// panels' thickness from plasmashellrc, the current activity from kactivitymanagerdrc, the
// screen from the display), which plasmashell shows when it starts. A position is the centre
// of the icon's cell; a point set reads back as the centre of the cell it falls in. Only the
// desktop of the primary screen (Plasma's screen 0) is driven. A folder view that sorts its icons by itself ignores stored positions: setting
// positions on it is refused with what to switch off. Main thread.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/desktop_surface.h"
#include "host/display_layout.h"
#include "host/kconfig_text.h"
#include "host/plasma_folder_view.h"
#include "host/plasma_shell.h"
#include "host/real_desktop_environment.h"

namespace tessary::host {

// The script that reports the folder view of screen 0 as parseFolderViewState reads it, or
// prints "nodesktop" when that screen has no folder view. Its text is fixed.
std::string folderViewStateScript();
// The script that stores positionsText as the folder view's positions, unless it sorts its
// icons by itself: it prints "ok", "sorted" or "nodesktop". positionsText reaches the script
// only as a JSON string literal, so nothing in it can become code.
std::string folderViewWriteScript(const std::string& positionsText);

// The name of plasmashell's process, as in /proc/PID/status.
inline constexpr const char* kPlasmaProcessName = "plasmashell";

// What the user does for stored positions to count.
inline constexpr const char* kPlasmaUnsortedAdvice =
    "right-click the desktop, then Icons > Sort By > Unsorted (\"Sort: none\")";

struct PlasmaSurfaceParts {
  std::filesystem::path desktopFolder;
  std::filesystem::path configHome;  // XDG_CONFIG_HOME
  std::unique_ptr<PlasmaShell> shell;
  std::unique_ptr<DisplayLayoutReading> display;  // for the screen while plasmashell is away
};

class PlasmaSurface : public DesktopSurface {
 public:
  explicit PlasmaSurface(PlasmaSurfaceParts parts);

  std::vector<std::string> itemPaths() override;
  std::optional<Point> position(const std::string& path) override;
  // One report of the folder view for the whole batch.
  std::vector<std::optional<Point>> positions(const std::vector<std::string>& paths) override;
  void setPositions(const std::vector<std::pair<std::string, Point>>& placements) override;
  std::string name() const override { return "plasma"; }
  // The primary screen as plasmashell reports it; nothing when it cannot be asked.
  std::vector<Screen> screens() override;

 private:
  // The folder view's state and grid, from plasmashell or, while it does not run, from its
  // files (then with the containment's group in the configuration file). Throws
  // FinderDesktopError::scriptFailed when plasmashell cannot be asked, or there is no folder
  // view on screen 0.
  struct View {
    FolderViewState state;
    FolderViewGrid grid;
    std::optional<ConfigGroupPath> fileGroup;  // set when read from the file
  };
  View view();
  View viewFromFiles();
  std::filesystem::path appletsFile() const;

  PlasmaSurfaceParts parts_;
};

// The surface over this session's plasmashell.
std::unique_ptr<DesktopSurface> makePlasmaSurface(const RealDesktopEnvironment& environment);

}  // namespace tessary::host
