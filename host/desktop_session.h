// The graphical session a process belongs to, as its environment names it, and whether a
// process of this user belongs to the session this program runs in. A desktop of another
// session (another display, another login, another session bus) is never this program's
// to drive, even when it runs for the same user.
#pragma once

#include <string>
#include <string_view>

namespace tessary::host {

// The variables of an environment that tell one graphical session from another; each is
// empty when unset.
struct SessionIdentity {
  std::string display;         // DISPLAY: the X server
  std::string waylandDisplay;  // WAYLAND_DISPLAY: the Wayland compositor
  std::string sessionId;       // XDG_SESSION_ID: the login session
  std::string busAddress;      // DBUS_SESSION_BUS_ADDRESS: the session bus

  friend bool operator==(const SessionIdentity&, const SessionIdentity&) = default;
};

// The user and graphical session whose desktop this program drives.
struct DesktopSession {
  unsigned long uid = 0;
  SessionIdentity identity;

  friend bool operator==(const DesktopSession&, const DesktopSession&) = default;
};

// The identity in a /proc/PID/environ text (NAME=VALUE entries, each ended by a NUL; the
// last may lack it). The first entry of a name counts, as for getenv. Never fails.
SessionIdentity parseEnviron(std::string_view text);

// The identity of this process, from its environment (getenv).
SessionIdentity currentSessionIdentity();

// Whether a session has a display to draw a desktop on (DISPLAY or WAYLAND_DISPLAY).
bool hasDisplay(const SessionIdentity& identity);

// Whether a process whose environment names theirs runs in the session ours names: never
// when ours has no display; otherwise both name the same X server (the screen number
// aside) and the same Wayland display, and where both name a login session or a session
// bus, the same one. An environment that could not be read (all empty) never matches.
bool sameSession(const SessionIdentity& ours, const SessionIdentity& theirs);

}  // namespace tessary::host
