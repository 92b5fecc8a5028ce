// LXDE's desktop (pcmanfm --desktop) as a desktop surface. pcmanfm keeps the position of an
// icon in its desktop items file (host/pcmanfm_items.h), in free pixels of the monitor's
// desktop window; it reads the file when its desktop starts and writes it from memory, so
// positions are stored while its desktop is off ("pcmanfm --desktop-off", after which the
// process exits) and shown by turning it on again ("pcmanfm --desktop" with the profile it
// ran with). It never arranges icons by itself. Main thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/desktop_process.h"
#include "host/desktop_surface.h"
#include "host/metadata_desktop.h"
#include "host/real_desktop_environment.h"

namespace tessary::host {

inline constexpr const char* kPcmanfmProcessName = "pcmanfm";

MetadataDesktopTraits lxdeTraits();
DesktopCommands lxdeCommands(const std::string& profile);

// The profile of the session's process of that name (pcmanfm or pcmanfm-qt) among processes
// (read from its arguments under procRoot); "default" when none runs or its arguments cannot
// be read or name no usable profile.
std::string pcmanfmProfile(std::string_view processName, const std::vector<ProcessEntry>& processes,
                           const DesktopSession& session, const std::filesystem::path& procRoot);
// The profile of the session's pcmanfm.
std::string lxdeProfile(const std::vector<ProcessEntry>& processes, const DesktopSession& session,
                        const std::filesystem::path& procRoot);

// The parts of the surface over the items file of profile in configHome, for the given
// process and display.
MetadataDesktopParts lxdeParts(const std::filesystem::path& desktopFolder,
                               const std::filesystem::path& configHome,
                               const std::string& profile,
                               std::unique_ptr<DesktopProcessControlling> process,
                               std::unique_ptr<DisplayLayoutReading> display);

// The surface over the running pcmanfm desktop of this user, with /proc and X11.
std::unique_ptr<DesktopSurface> makeLxdeSurface(const RealDesktopEnvironment& environment);

}  // namespace tessary::host
