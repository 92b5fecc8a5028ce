// The choice of the desktop backend and the surface factory.
#include "host/backend_choice.h"

#include "host/hint_texts.h"

#include <algorithm>
#include <array>
#include <string>

#include "host/caja_surface.h"
#include "host/ding_surface.h"
#include "host/lxde_surface.h"
#include "host/lxqt_surface.h"
#include "host/nemo_surface.h"
#include "host/plasma_surface.h"
#include "host/xfce_surface.h"

namespace tessary::host {
namespace {

// Picks the desktop backend for a session and builds the surface that matches it. chooseBackend
// keeps the entries of kRealDesktops whose process runs in the session, then lets
// XDG_CURRENT_DESKTOP decide between them; makeSurface turns a chosen value into an object. kNames
// serves the translation between backends and texts in both directions. The simulated backend is
// what remains when no real desktop is found, and no state is kept between calls.
constexpr std::array<std::pair<DesktopBackend, std::string_view>, 8> kNames{{
    {DesktopBackend::simulated, "simulated"},
    {DesktopBackend::nemo, "nemo"},
    {DesktopBackend::caja, "caja"},
    {DesktopBackend::gnome, "gnome"},
    {DesktopBackend::plasma, "plasma"},
    {DesktopBackend::lxde, "lxde"},
    {DesktopBackend::xfce, "xfce"},
    {DesktopBackend::lxqt, "lxqt"},
}};

// The real desktops in the order of preference, with the name their sessions give in
// XDG_CURRENT_DESKTOP.
struct RealDesktop {
  DesktopBackend backend;
  std::string_view sessionName;
};
// The order matters: chooseBackend walks this table from the top, so an earlier entry wins
// whenever the session's variable does not settle the choice.
constexpr std::array<RealDesktop, 7> kRealDesktops{{
    {DesktopBackend::nemo, "X-Cinnamon"},
    {DesktopBackend::caja, "MATE"},
    {DesktopBackend::gnome, "GNOME"},
    {DesktopBackend::plasma, "KDE"},
    {DesktopBackend::xfce, "XFCE"},
    {DesktopBackend::lxde, "LXDE"},
    {DesktopBackend::lxqt, "LXQt"},
}};

bool runs(DesktopBackend backend, const std::vector<ProcessEntry>& processes,
          const DesktopSession& session) {
  switch (backend) {
    case DesktopBackend::nemo:
      return runsIn(processes, nemoCommands().processName, session);
    case DesktopBackend::caja:
      return runsIn(processes, cajaCommands().processName, session);
    case DesktopBackend::plasma:
      return runsIn(processes, kPlasmaProcessName, session);
    case DesktopBackend::lxde:
      return runsIn(processes, kPcmanfmProcessName, session);
    case DesktopBackend::xfce:
      return runsIn(processes, kXfdesktopProcessName, session);
    case DesktopBackend::lxqt:
      return runsIn(processes, kPcmanfmQtProcessName, session);
    case DesktopBackend::gnome:
      // This desktop is recognised by a predicate instead of a process name. Both tests must hold
      // for the same process, so a match in another session does not count.
      return std::any_of(processes.begin(), processes.end(), [&](const ProcessEntry& process) {
        return isDingProcess(process) && belongsTo(process, session);
      });
    case DesktopBackend::simulated:
      break;
  }
  return false;
}

// Compares whole entries of a colon-separated list, case included: "ubuntu:GNOME" is tried as
// "ubuntu", then as "GNOME", while "gnome" would not match.
bool listsDesktop(const char* xdgCurrentDesktop, std::string_view wanted) {
  // An unset variable arrives as null, from which a string_view must not be built.
  if (xdgCurrentDesktop == nullptr) return false;
  std::string_view rest(xdgCurrentDesktop);
  while (true) {
    const auto colon = rest.find(':');
    // For the last entry colon is npos and substr takes all that is left, so the comparison has to
    // come before the npos test ends the loop.
    if (rest.substr(0, colon) == wanted) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace

std::string_view backendName(DesktopBackend backend) {
  for (const auto& [value, name] : kNames) {
    if (value == backend) return name;
  }
  return "simulated";
}

// Only an exact spelling from kNames matches; other text gives nullopt, unlike backendName, which
// falls back to "simulated".
std::optional<DesktopBackend> backendNamed(std::string_view name) {
  for (const auto& [value, known] : kNames) {
    if (known == name) return value;
  }
  return std::nullopt;
}

std::string_view arrangementHint(DesktopBackend backend) {
  switch (backend) {
    case DesktopBackend::simulated: return {};
    case DesktopBackend::nemo: return hint_text::nemo;
    case DesktopBackend::caja: return hint_text::caja;
    case DesktopBackend::gnome: return hint_text::gnome;
    case DesktopBackend::plasma: return hint_text::plasma;
    case DesktopBackend::lxde: return hint_text::lxde;
    case DesktopBackend::xfce: return hint_text::xfce;
    case DesktopBackend::lxqt: return hint_text::lxqt;
  }
  return {};
}

// With nemo and caja both running, "MATE" selects caja; with the variable unset, nemo wins as the
// earlier table entry.
DesktopBackend chooseBackend(const std::vector<ProcessEntry>& processes,
                             const DesktopSession& session, const char* xdgCurrentDesktop) {
  std::vector<RealDesktop> running;
  for (const RealDesktop& desktop : kRealDesktops) {
    // pcmanfm and pcmanfm-qt are also file managers that other desktops' users run: each
    // counts as the desktop only in its own session.
    if ((desktop.backend == DesktopBackend::lxde || desktop.backend == DesktopBackend::lxqt) &&
        !listsDesktop(xdgCurrentDesktop, desktop.sessionName)) {
      continue;
    }
    if (runs(desktop.backend, processes, session)) running.push_back(desktop);
  }
  if (running.empty()) return DesktopBackend::simulated;
  // The table's order, not the variable's, decides when several running desktops are listed:
  // "LXDE:XFCE" with both running gives xfce.
  for (const RealDesktop& desktop : running) {
    if (listsDesktop(xdgCurrentDesktop, desktop.sessionName)) return desktop.backend;
  }
  return running.front().backend;
}

std::unique_ptr<DesktopSurface> makeSurface(DesktopBackend backend,
                                            const RealDesktopEnvironment& environment,
                                            const SimulatedSurfaceFactory& makeSimulated) {
  switch (backend) {
    case DesktopBackend::nemo:
      return makeNemoSurface(environment);
    case DesktopBackend::caja:
      return makeCajaSurface(environment);
    case DesktopBackend::gnome:
      return makeDingSurface(environment);
    case DesktopBackend::plasma:
      return makePlasmaSurface(environment);
    case DesktopBackend::lxde:
      return makeLxdeSurface(environment);
    case DesktopBackend::xfce:
      return makeXfceSurface(environment);
    case DesktopBackend::lxqt:
      return makeLxqtSurface(environment);
    case DesktopBackend::simulated:
      // Leaves the switch for the caller's factory, which is called for no real backend.
      break;
  }
  return makeSimulated();
}

}  // namespace tessary::host
