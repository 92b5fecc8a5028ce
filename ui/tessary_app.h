// TessaryApp: the tray application around the one controller. It owns the tray icon and its
// menu, the settings window, the presenter that opens it and the requests the running
// instance answers. Main thread; the QApplication must exist for the app's whole life.
#pragma once

#include <memory>

#include <QMenu>
#include <QSystemTrayIcon>

#include "app/instance_request.h"
#include "app/tessary_controller.h"
#include "ui/action_dispatch.h"
#include "ui/settings_view.h"
#include "ui/settings_window_presentation.h"
#include "ui/tray_menu.h"

namespace tessary {

// The menu's commands over the controller and the presenter; "Quit" ends the event loop.
TrayMenuCommands trayMenuCommands(TessaryController& controller,
                                  SettingsWindowPresenting& presenter);

class TessaryApp {
 public:
  explicit TessaryApp(std::shared_ptr<TessaryController> controller);
  TessaryApp(const TessaryApp&) = delete;
  TessaryApp& operator=(const TessaryApp&) = delete;

  // Shows the tray icon; without a system tray, says so once on stderr, opens the settings
  // window instead and lets closing it end the program.
  void start();
  // The menu's "设置…": request, activate, bring to front.
  void openSettings();

  // The requests the instance server hands over; other commands may be added.
  InstanceRequestRouter& requests() { return requests_; }
  SettingsView& settingsView() { return settingsView_; }
  QMenu& trayMenu() { return menu_; }

 private:
  std::shared_ptr<TessaryController> controller_;
  ActionDispatch actions_;
  QtSettingsWindowPresenter presenter_;
  SettingsView settingsView_;
  QMenu menu_;
  QSystemTrayIcon tray_;
  InstanceRequestRouter requests_;
};

// The program's icon: the theme's org.tessary.Tessary, else the one built in.
QIcon tessaryIcon();

}  // namespace tessary
