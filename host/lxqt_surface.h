// LXQt's desktop (pcmanfm-qt --desktop) as a desktop surface. pcmanfm-qt keeps the position
// of an icon in its desktop items file (host/pcmanfm_items.h), the top-left corner of the
// icon's cell in pixels of the screen's desktop window, and rounds every icon down to a cell
// of its grid (host/pcmanfm_qt_grid.h), one icon to a cell. It reads the file when its desktop
// starts and writes it from memory when it quits, so positions are stored while its desktop is
// off ("pcmanfm-qt --desktop-off", after which the process exits) and shown by turning it on
// again ("pcmanfm-qt --desktop" with the profile it ran with). It never arranges icons by
// itself. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/desktop_process.h"
#include "host/desktop_surface.h"
#include "host/font_metrics.h"
#include "host/metadata_desktop.h"
#include "host/real_desktop_environment.h"

namespace tessary::host {

inline constexpr const char* kPcmanfmQtProcessName = "pcmanfm-qt";

MetadataDesktopTraits lxqtTraits();
DesktopCommands lxqtCommands(const std::string& profile);

// What the grid is read from besides the profile's settings: the resolution fonts are laid out
// at (nothing: 96 dots per inch) and the measures of a font (nothing: no grid is known, and
// icons stand at the pixel they are put at).
struct LxqtFontParts {
  std::function<std::optional<double>()> fontDpi;
  std::function<std::optional<FontMeasures>(const FontRequest&)> measure;
};

// The parts of the surface over the items file and settings of profile in configHome, for
// the given process and display.
MetadataDesktopParts lxqtParts(const std::filesystem::path& desktopFolder,
                               const std::filesystem::path& configHome,
                               const std::string& profile,
                               std::unique_ptr<DesktopProcessControlling> process,
                               std::unique_ptr<DisplayLayoutReading> display, LxqtFontParts fonts);

// The surface over the running pcmanfm-qt desktop of this user, with /proc, X11, fontconfig
// and FreeType.
std::unique_ptr<DesktopSurface> makeLxqtSurface(const RealDesktopEnvironment& environment);

}  // namespace tessary::host
