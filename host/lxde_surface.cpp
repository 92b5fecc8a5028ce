// LXDE's traits, commands and the composition of its surface.
#include "host/lxde_surface.h"

#include "base/small_file.h"
#include "host/pcmanfm_items.h"
#include "host/x11_display.h"

namespace tessary::host {
namespace {

// A command line is far below this.
constexpr std::size_t kCmdlineLimit = 1024 * 1024;

}  // namespace

MetadataDesktopTraits lxdeTraits() {
  MetadataDesktopTraits traits;
  traits.name = "lxde";
  traits.title = "LXDE's desktop (pcmanfm)";
  traits.positionKey = PcmanfmItemsFile::kPositionKey;
  // pcmanfm stores the corner of the icon's cell, whose 48-pixel image it draws centred
  // across the cell's 116 pixels and a few pixels down (as drawn at 1440x900).
  traits.imageInset = {34, 6};
  return traits;
}

DesktopCommands lxdeCommands(const std::string& profile) {
  return {kPcmanfmProcessName,
          {"pcmanfm", "--desktop-off"},
          {"pcmanfm", "--desktop", "--profile", profile}};
}

std::string lxdeProfile(const std::vector<ProcessEntry>& processes, const DesktopSession& session,
                        const std::filesystem::path& procRoot) {
  return pcmanfmProfile(kPcmanfmProcessName, processes, session, procRoot);
}

std::string pcmanfmProfile(std::string_view processName, const std::vector<ProcessEntry>& processes,
                           const DesktopSession& session, const std::filesystem::path& procRoot) {
  for (const ProcessEntry& process : processes) {
    if (process.name != processName || !belongsTo(process, session)) continue;
    const auto arguments =
        readSmallRegularFile(procRoot / std::to_string(process.pid) / "cmdline", kCmdlineLimit);
    if (!arguments) continue;
    if (auto profile = pcmanfmProfileOf(*arguments)) return std::move(*profile);
  }
  return "default";
}

MetadataDesktopParts lxdeParts(const std::filesystem::path& desktopFolder,
                               const std::filesystem::path& configHome,
                               const std::string& profile,
                               std::unique_ptr<DesktopProcessControlling> process,
                               std::unique_ptr<DisplayLayoutReading> display) {
  MetadataDesktopParts parts;
  parts.desktopFolder = desktopFolder;
  // The items of the first monitor's desktop window, whose pixels count from the top left
  // of the screen.
  parts.files = std::make_unique<PcmanfmItemsFile>(configHome / "pcmanfm" / profile /
                                                   "desktop-items-0.conf");
  parts.process = std::move(process);
  parts.display = std::move(display);
  parts.now = [] { return 0LL; };
  parts.arrangesItself = [] { return false; };
  return parts;
}

std::unique_ptr<DesktopSurface> makeLxdeSurface(const RealDesktopEnvironment& environment) {
  const std::string profile =
      lxdeProfile(listProcesses("/proc"), environment.session, "/proc");
  auto process = std::make_unique<DesktopProcess>(lxdeCommands(profile), environment.session);
  return std::make_unique<MetadataDesktopSurface>(
      lxdeTraits(), lxdeParts(environment.desktopFolder, environment.configHome, profile,
                              std::move(process), std::make_unique<X11Display>()));
}

}  // namespace tessary::host
