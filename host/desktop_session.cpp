// Reading a process's session from its environment and comparing two sessions.
#include "host/desktop_session.h"

#include <array>
#include <cstdlib>
#include <utility>

namespace tessary::host {
namespace {

using Field = std::string SessionIdentity::*;

// Both parseEnviron and currentSessionIdentity go through this table, so the two identities that
// sameSession compares are built from the same variables. A variable added here also needs its
// rule there.
constexpr std::array<std::pair<std::string_view, Field>, 4> kVariables{{
    {"DISPLAY", &SessionIdentity::display},
    {"WAYLAND_DISPLAY", &SessionIdentity::waylandDisplay},
    {"XDG_SESSION_ID", &SessionIdentity::sessionId},
    {"DBUS_SESSION_BUS_ADDRESS", &SessionIdentity::busAddress},
}};

// The X server a DISPLAY names, "[host]:number[.screen]" without its screen number: ":0"
// and ":0.0" are the same server.
std::string_view xServer(std::string_view display) {
  // The last colon is taken and the dot is sought only after it, so dots in a host name survive:
  // "a.b:1.0" becomes "a.b:1".
  const auto colon = display.rfind(':');
  if (colon == std::string_view::npos) return display;
  const auto dot = display.find('.', colon);
  return dot == std::string_view::npos ? display : display.substr(0, dot);
}

bool agreeWhereBothSet(const std::string& ours, const std::string& theirs) {
  return ours.empty() || theirs.empty() || ours == theirs;
}

}  // namespace

SessionIdentity parseEnviron(std::string_view text) {
  SessionIdentity identity;
  // Kept apart from the values because a first entry may be empty: after "DISPLAY=" a later
  // "DISPLAY=:5" must not count.
  std::array<bool, kVariables.size()> seen{};
  while (!text.empty()) {
    const auto end = text.find('\0');
    const std::string_view entry = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    const auto equals = entry.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = entry.substr(0, equals);
    for (std::size_t i = 0; i < kVariables.size(); ++i) {
      if (kVariables[i].first == name && !seen[i]) {
        seen[i] = true;
        // The entry was split at its first "=", so a value with more of them, as in
        // "unix:path=/run/bus", stays whole.
        identity.*kVariables[i].second = std::string(entry.substr(equals + 1));
      }
    }
  }
  return identity;
}

SessionIdentity currentSessionIdentity() {
  SessionIdentity identity;
  for (const auto& [name, field] : kVariables) {
    // An unset variable leaves its field empty, the same as one set to nothing.
    if (const char* value = std::getenv(std::string(name).c_str())) identity.*field = value;
  }
  return identity;
}

bool hasDisplay(const SessionIdentity& identity) {
  return !identity.display.empty() || !identity.waylandDisplay.empty();
}

// The displays are compared strictly: DISPLAY ":0" on both sides does not match when only one also
// names "wayland-0". Login session and bus are looser, since a process may lack either variable;
// an empty one on either side counts as agreement.
bool sameSession(const SessionIdentity& ours, const SessionIdentity& theirs) {
  return hasDisplay(ours) && xServer(ours.display) == xServer(theirs.display) &&
         ours.waylandDisplay == theirs.waylandDisplay &&
         agreeWhereBothSet(ours.sessionId, theirs.sessionId) &&
         agreeWhereBothSet(ours.busAddress, theirs.busAddress);
}

}  // namespace tessary::host
