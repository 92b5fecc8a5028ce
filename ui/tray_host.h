// What kind of tray shows the icon. A StatusNotifierItem host (Plasma's panel, GNOME's
// AppIndicator extension, most Wayland panels) draws the icon from what the program exports
// on the session bus and shows the exported menu itself, on a click as on a right-click; an
// old X11 tray (XEmbed) leaves the click to the program.
#pragma once

namespace tessary {

// Whether the session bus has a StatusNotifierItem watcher with a host registered, so that
// Qt's tray icon is such an item. False when the bus or the watcher cannot be asked. Main
// thread.
bool trayHostShowsMenus();

}  // namespace tessary
