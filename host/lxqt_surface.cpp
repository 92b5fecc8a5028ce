// LXQt's traits, commands, grid and the composition of its surface.
#include "host/lxqt_surface.h"

#include "base/small_file.h"
#include "host/lxde_surface.h"
#include "host/pcmanfm_qt_items.h"
#include "host/pcmanfm_qt_grid.h"
#include "host/x11_display.h"

namespace tessary::host {
namespace {

// pcmanfm-qt's settings file is a few kilobytes.
constexpr std::size_t kSettingsLimit = 1024 * 1024;
constexpr double kDefaultDpi = 96;

}  // namespace

// With no monitor key named, corners count from one origin for the whole screen, and a position is
// stored without a monitor number.
MetadataDesktopTraits lxqtTraits() {
  MetadataDesktopTraits traits;
  traits.name = "lxqt";
  traits.title = "LXQt's desktop (pcmanfm-qt)";
  traits.positionKey = PcmanfmQtItemsFile::kPositionKey;
  return traits;
}

// The profile is passed on so that the restarted desktop reads the same folder that lxqtParts
// stores into.
DesktopCommands lxqtCommands(const std::string& profile) {
  return {kPcmanfmQtProcessName,
          {"pcmanfm-qt", "--desktop-off"},
          {"pcmanfm-qt", "--desktop", "--profile", profile}};
}

MetadataDesktopParts lxqtParts(const std::filesystem::path& desktopFolder,
                               const std::filesystem::path& configHome,
                               const std::string& profile,
                               std::unique_ptr<DesktopProcessControlling> process,
                               std::unique_ptr<DisplayLayoutReading> display, LxqtFontParts fonts) {
  const std::filesystem::path folder = configHome / "pcmanfm-qt" / profile;
  MetadataDesktopParts parts;
  parts.desktopFolder = desktopFolder;
  // The items of the first screen's desktop window, whose pixels count from the top left of
  // the screen.
  parts.files = std::make_unique<PcmanfmQtItemsFile>(folder / "desktop-items-0.conf");
  parts.process = std::move(process);
  parts.display = std::move(display);
  // No timestamp key is named in the traits, so this time is not stored with a position.
  parts.now = [] { return 0LL; };
  // Answering here keeps requireManualLayout from reading a setting out of parts.desktop, which
  // this function leaves unset.
  parts.arrangesItself = [] { return false; };
  // Runs anew whenever the surface asks for cells, so a changed font or margin counts from the
  // next call without making a new surface.
  parts.cells = [settingsFile = folder / "settings.conf",
                 fonts = std::move(fonts)](const DisplayLayout& layout) -> std::optional<DesktopCells> {
    // A missing or unreadable file leaves pcmanfm-qt's defaults, as it does.
    const auto text = readSmallRegularFile(settingsFile, kSettingsLimit);
    const PcmanfmQtDesktopSettings settings = parsePcmanfmQtSettings(text ? *text : "");
    // A missing function and a function without an answer both come to 96.
    const double dpi = fonts.fontDpi ? fonts.fontDpi().value_or(kDefaultDpi) : kDefaultDpi;
    const FontRequest request{settings.font.family, pixelSizeOf(settings.font, dpi),
                              settings.font.bold, settings.font.italic};
    const auto measures = fonts.measure ? fonts.measure(request) : std::nullopt;
    // Without cells the surface stores and reads plain pixels instead of failing.
    if (!measures) return std::nullopt;
    const std::size_t primary = primaryIndexOf(layout);
    const Rect& monitor = layout.monitors[primary];
    const Rect usable = usableAreaOf(layout, primary);
    // In desktop coordinates: from the top left of the primary monitor.
    const Rect area{{usable.minX() - monitor.minX(), usable.minY() - monitor.minY()}, usable.size};
    const auto grid = pcmanfmQtGrid(area, settings, *measures);
    // Not one cell fits in the area; icons are then treated as they are without a font.
    if (!grid) return std::nullopt;
    return DesktopCells{*grid, 1};
  };
  return parts;
}

std::unique_ptr<DesktopSurface> makeLxqtSurface(const RealDesktopEnvironment& environment) {
  // The profile is looked up once, here, and serves both the commands and the file paths, which
  // must agree for the restarted desktop to show what was stored.
  const std::string profile = pcmanfmProfile(kPcmanfmQtProcessName, listProcesses("/proc"),
                                             environment.session, "/proc");
  auto process = std::make_unique<DesktopProcess>(lxqtCommands(profile), environment.session);
  LxqtFontParts fonts{[] { return x11FontDpi(); }, measureFont};
  return std::make_unique<MetadataDesktopSurface>(
      lxqtTraits(), lxqtParts(environment.desktopFolder, environment.configHome, profile,
                              std::move(process), std::make_unique<X11Display>(), std::move(fonts)));
}

}  // namespace tessary::host
