// plasmashell over the session bus.
#include "host/plasma_shell.h"

#include <optional>
#include <utility>

#include "base/session_bus.h"
#include "desktop/finder_desktop_error.h"

namespace tessary::host {
namespace {

// Runs scripts in plasmashell over the session bus and tells whether it is there at all. Both
// methods reach the bus through bus(), which connects when first needed and keeps the connection
// in bus_. A BusError does not leave the class: isRunning turns it into false, evaluateScript into
// a FinderDesktopError with a readable reason.
constexpr const char* kService = "org.kde.plasmashell";
constexpr std::chrono::seconds kScriptTimeout{20};

std::string describe(const BusError& error) {
  switch (error.kind) {
    case BusErrorKind::unavailable: return "there is no session bus";
    case BusErrorKind::disconnected: return "the session bus connection broke";
    case BusErrorKind::noOwner: return "plasmashell is not on the session bus";
    case BusErrorKind::timedOut: return "plasmashell did not answer in time";
    case BusErrorKind::denied: return "plasmashell refused the script";
    case BusErrorKind::unknownMember: return "plasmashell has no scripting interface";
    case BusErrorKind::invalidArguments: return "plasmashell refused the script's text";
    case BusErrorKind::failed: return "the script failed (" + error.name + ")";
    // Leaves the switch for the numbered message below; without a default label, compilers can
    // warn about a kind that is not handled.
    case BusErrorKind::system: break;
  }
  return "error " + std::to_string(error.code) + " of the session bus";
}

class SessionPlasmaShell final : public PlasmaShell {
 public:
  bool isRunning() override {
    try {
      return bus().nameHasOwner(kService);
    } catch (const BusError&) {
      // Having no bus counts as not running, which sends PlasmaSurface::view() to the
      // configuration files.
      return false;
    }
  }

  std::string evaluateScript(const std::string& script) override {
    try {
      const BusMessage reply =
          bus().callMethod({kService, "/PlasmaShell", "org.kde.PlasmaShell", "evaluateScript"},
                           kScriptTimeout, "s", script.c_str());
      const char* printed = nullptr;
      busRead(reply, "s", &printed);
      // Copied into the returned string while reply is still alive.
      return printed != nullptr ? printed : "";
    } catch (const BusError& error) {
      throw FinderDesktopError::scriptFailed("plasmashell could not run a script: " +
                                             describe(error));
    }
  }

 private:
  // Connected on first use; throws BusError.
  SessionBus& bus() {
    // A failed connect leaves bus_ empty, so the next call tries again.
    if (!bus_) bus_.emplace(SessionBus::connect());
    return *bus_;
  }

  std::optional<SessionBus> bus_;
};

}  // namespace

std::unique_ptr<PlasmaShell> makeSessionPlasmaShell() {
  return std::make_unique<SessionPlasmaShell>();
}

}  // namespace tessary::host
