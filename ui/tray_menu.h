// The tray menu's content: four commands and two separators, always the same items in the
// same order, none disabled, checked or with a shortcut. Main thread.
#pragma once

#include <functional>

#include <QMenu>

namespace tessary {

struct TrayMenuCommands {
  std::function<void()> arrangeNow;
  std::function<void()> restoreLastPositions;
  std::function<void()> openSettings;
  std::function<void()> quit;
};

// Replaces the menu's items with "立即整理", "恢复上次位置", a separator, "设置…", a separator
// and "Quit" (each title looked up in the "MenuBarContent" translation context), wired to
// the commands.
void fillTrayMenu(QMenu& menu, const TrayMenuCommands& commands);

}  // namespace tessary
