// The choice of the desktop backend and the surface factory.
#include "host/backend_choice.h"

#include <array>
#include <string>

#include "host/caja_surface.h"
#include "host/nemo_surface.h"

namespace tessary::host {
namespace {

constexpr std::array<std::pair<DesktopBackend, std::string_view>, 3> kNames{{
    {DesktopBackend::simulated, "simulated"},
    {DesktopBackend::nemo, "nemo"},
    {DesktopBackend::caja, "caja"},
}};

bool listsDesktop(const char* xdgCurrentDesktop, std::string_view wanted) {
  if (xdgCurrentDesktop == nullptr) return false;
  std::string_view rest(xdgCurrentDesktop);
  while (true) {
    const auto colon = rest.find(':');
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

std::optional<DesktopBackend> backendNamed(std::string_view name) {
  for (const auto& [value, known] : kNames) {
    if (known == name) return value;
  }
  return std::nullopt;
}

DesktopBackend chooseBackend(const std::vector<ProcessEntry>& processes,
                             const DesktopSession& session, const char* xdgCurrentDesktop) {
  const bool nemo = runsIn(processes, nemoCommands().processName, session);
  const bool caja = runsIn(processes, cajaCommands().processName, session);
  if (nemo && caja) {
    return listsDesktop(xdgCurrentDesktop, "MATE") ? DesktopBackend::caja : DesktopBackend::nemo;
  }
  if (nemo) return DesktopBackend::nemo;
  if (caja) return DesktopBackend::caja;
  return DesktopBackend::simulated;
}

std::unique_ptr<DesktopSurface> makeSurface(DesktopBackend backend,
                                            const RealDesktopEnvironment& environment,
                                            const SimulatedSurfaceFactory& makeSimulated) {
  switch (backend) {
    case DesktopBackend::nemo:
      return makeNemoSurface(environment);
    case DesktopBackend::caja:
      return makeCajaSurface(environment);
    case DesktopBackend::simulated:
      break;
  }
  return makeSimulated();
}

}  // namespace tessary::host
