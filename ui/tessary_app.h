// TessaryApp: the tray application around the one controller. It owns the tray icon and its
// menu, the settings window and the presenter that opens it. Main thread; the QApplication must exist for the app's whole life.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/failure_notice.h"
#include "app/tessary_controller.h"
#include "app/user_language.h"
#include "ui/action_dispatch.h"
#include "ui/settings_view.h"
#include "ui/settings_window_presentation.h"
#include "ui/tray_host.h"
#include "ui/tray_menu.h"

namespace tessary {

// The menu's commands over the controller and the presenter; "Quit" ends the event loop. An
// arrangement or restore that fails is told to notifier, when there is one.
TrayMenuCommands trayMenuCommands(TessaryController& controller,
                                  SettingsWindowPresenting& presenter,
                                  FailureNotifying* notifier = nullptr);

// A failure shown as a desktop notification, in the user's language: the text goes to show,
// which the tray application points at its icon's message (the freedesktop notification
// service where the tray is a StatusNotifierItem host, the icon's balloon elsewhere).
class TrayFailureNotice final : public FailureNotifying {
 public:
  TrayFailureNotice(Language language, std::function<void(const QString&)> show)
      : language_(language), show_(std::move(show)) {}
  void commandFailed(const std::string& statusMessage) override {
    show_(QString::fromStdString(translatedText(statusMessage, language_)));
  }

 private:
  Language language_;
  std::function<void(const QString&)> show_;
};

// How start() waits for a system tray: a program started at login often runs before the
// session's panel is up. The tray is looked for at once and then every `interval`, `retries`
// more times (10 s in all by default).
// Whether the tray found shows the icon's menu itself when the icon is clicked (asked once
// the tray is there); where it does not, a click pops the menu up.
struct TrayWaiting {
  std::function<bool()> isAvailable = &QSystemTrayIcon::isSystemTrayAvailable;
  std::chrono::milliseconds interval{500};
  int retries = 20;
  std::function<bool()> showsMenuItself = &trayHostShowsMenus;
};

class TessaryApp {
 public:
  // The window shows its texts and the status messages in language, and desktopHint beneath
  // the confirmation (SettingsView).
  explicit TessaryApp(std::shared_ptr<TessaryController> controller,
                      TrayWaiting trayWaiting = {}, Language language = Language::chinese,
                      std::string desktopHint = {});
  TessaryApp(const TessaryApp&) = delete;
  TessaryApp& operator=(const TessaryApp&) = delete;

  // Shows the tray icon, as soon as there is a system tray. When none has appeared by the end
  // of the wait, says so once on stderr, opens the settings window instead and lets closing
  // it end the program. Returns at once; the waiting happens in the event loop.
  void start();
  // The menu's "设置…": request, activate, bring to front.
  void openSettings();

  SettingsView& settingsView() { return settingsView_; }
  QMenu& trayMenu() { return menu_; }
  bool showsTrayIcon() const { return tray_.isVisible(); }
  // What a click on the tray icon does.
  void activateTrayIcon(QSystemTrayIcon::ActivationReason reason);
  // Where a failure from the menu or an automatic arrangement is shown: the tray icon's
  // message by default.
  void showNotificationsWith(std::function<void(const QString&)> show) { showNotification_ = std::move(show); }

 private:
  void checkForTray();
  void showTrayIcon();
  void startWithoutTray();

  std::shared_ptr<TessaryController> controller_;
  ActionDispatch actions_;
  QtSettingsWindowPresenter presenter_;
  SettingsView settingsView_;
  QMenu menu_;
  QSystemTrayIcon tray_;
  TrayWaiting trayWaiting_;
  QTimer trayTimer_;
  int trayChecksLeft_ = 0;
  bool trayShowsMenu_ = false;
  std::function<void(const QString&)> showNotification_;
  std::shared_ptr<TrayFailureNotice> failureNotice_;
};

// The program's icon: the theme's org.tessary.Tessary, else the one built in.
QIcon tessaryIcon();

}  // namespace tessary
