// Which desktop surface the desktop host drives, without any configuration: the real
// desktop that runs in this session (its process owned by this user and started in this
// graphical session), else the simulated desktop; and the surface for a backend name, for
// an explicit choice. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "host/desktop_process.h"
#include "host/desktop_surface.h"
#include "host/real_desktop_environment.h"

namespace tessary::host {

enum class DesktopBackend { simulated, nemo, caja, gnome, plasma, lxde, xfce, lxqt };

// "simulated", "nemo", "caja", "gnome" (GNOME Shell's desktop icons extension), "plasma"
// (KDE Plasma's folder view), "lxde" (pcmanfm's desktop), "xfce" (xfdesktop), "lxqt"
// (pcmanfm-qt's desktop).
std::string_view backendName(DesktopBackend backend);
// The backend of that name, or nothing.
std::optional<DesktopBackend> backendNamed(std::string_view name);

// What the person sets on the backend's desktop so that it leaves the icons where they are
// put (the settings window shows it beneath the confirmation, the command line with a refusal
// that asks for it), in Simplified Chinese like the window's notes; the reader's language is
// applied where it is shown (app/user_language.h). Empty for the simulated desktop.
std::string_view arrangementHint(DesktopBackend backend);

// The backend of the desktop running in session: a nemo-desktop process of the session
// makes Nemo, a caja process Caja, the desktop program of GNOME Shell's desktop icons
// extension GNOME, a plasmashell process Plasma, a pcmanfm process LXDE (only when
// XDG_CURRENT_DESKTOP lists "LXDE"), an xfdesktop process Xfce, a pcmanfm-qt process LXQt (only when it lists "LXQt").
// When several run,
// XDG_CURRENT_DESKTOP (a ":"-separated list, may be null) decides: "X-Cinnamon" picks Nemo,
// "MATE" Caja, "GNOME" GNOME, "KDE" Plasma, "XFCE" Xfce; without one of those, the first of
// Nemo, Caja, GNOME, Plasma, Xfce that runs. With none running in the session (always so when
// it has no display), the simulated desktop.
DesktopBackend chooseBackend(const std::vector<ProcessEntry>& processes,
                             const DesktopSession& session, const char* xdgCurrentDesktop);

// Builds the simulated desktop; supplied by the caller, who owns its configuration.
using SimulatedSurfaceFactory = std::function<std::unique_ptr<DesktopSurface>()>;

// The surface of backend: Nemo, Caja, GNOME, Plasma, LXDE, Xfce and LXQt over the environment, the
// simulated one from makeSimulated. Never null; construction does not touch the desktop.
std::unique_ptr<DesktopSurface> makeSurface(DesktopBackend backend,
                                            const RealDesktopEnvironment& environment,
                                            const SimulatedSurfaceFactory& makeSimulated);

}  // namespace tessary::host
