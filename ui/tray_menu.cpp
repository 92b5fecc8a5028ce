// fillTrayMenu. The titles are translation keys; without a translation the key shows.
#include "ui/tray_menu.h"

#include <QCoreApplication>

namespace tessary {
namespace {

// The lambda keeps its own copy of command, so the caller's TrayMenuCommands may go away once the
// menu is filled. An empty command leaves the item enabled but inert.
void addCommand(QMenu& menu, const char* key, const std::function<void()>& command) {
  QAction* action = menu.addAction(QCoreApplication::translate("MenuBarContent", key));
  QObject::connect(action, &QAction::triggered, &menu, [command] {
    if (command) command();
  });
}

}  // namespace

void fillTrayMenu(QMenu& menu, const TrayMenuCommands& commands) {
  menu.clear();
  // The macro returns the key unchanged and marks it for lupdate, which could not find it in
  // addCommand, where the key is a variable.
  addCommand(menu, QT_TRANSLATE_NOOP("MenuBarContent", "立即整理"), commands.arrangeNow);
  addCommand(menu, QT_TRANSLATE_NOOP("MenuBarContent", "恢复上次位置"), commands.restoreLastPositions);
  menu.addSeparator();
  addCommand(menu, QT_TRANSLATE_NOOP("MenuBarContent", "设置…"), commands.openSettings);
  menu.addSeparator();
  addCommand(menu, QT_TRANSLATE_NOOP("MenuBarContent", "Quit"), commands.quit);
}

}  // namespace tessary
