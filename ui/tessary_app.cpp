// TessaryApp. The settings window exists from the start, hidden; "showSettingsWindow:" is
// the action that shows it, and closing it only hides it again.
#include "ui/tessary_app.h"

#include <cstdio>

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>

#include "app/status_texts.h"

namespace tessary {

// The commands keep references to controller and presenter and a plain pointer to notifier, so
// these must stay alive for as long as a command can be run.
TrayMenuCommands trayMenuCommands(TessaryController& controller,
                                  SettingsWindowPresenting& presenter, FailureNotifying* notifier) {
  return TrayMenuCommands{
      .arrangeNow =
          [&controller, notifier] {
            runNoticingFailure(controller, notifier, [&] { controller.arrangeNow(); },
                               status_text::arranged);
          },
      .restoreLastPositions =
          [&controller, notifier] {
            runNoticingFailure(controller, notifier, [&] { controller.restoreLastPositions(); },
                               status_text::restored);
          },
      .openSettings =
          [&presenter] {
            // The request must come first because the other two steps look only at visible
            // windows, and this is the one that shows the settings window.
            presenter.requestSettingsWindow();
            presenter.activateApplication();
            presenter.bringSettingsWindowToFront();
          },
      .quit = [] { QCoreApplication::quit(); },
  };
}

QIcon tessaryIcon() {
  return QIcon::fromTheme(QStringLiteral("org.tessary.Tessary"),
                          QIcon(QStringLiteral(":/icons/org.tessary.Tessary.svg")));
}

// Members are initialised in the order the header declares them, so settingsView_ reads
// controller_ after the parameter has been moved into it. The failure notice calls
// showNotification_ through this instead of keeping a copy, so a function set later with
// showNotificationsWith applies to the failures that follow.
TessaryApp::TessaryApp(std::shared_ptr<TessaryController> controller, TrayWaiting trayWaiting,
                       Language language, std::string desktopHint)
    : controller_(std::move(controller)),
      presenter_([this](std::string_view action) { return actions_.send(action); }),
      settingsView_(controller_, language, std::move(desktopHint)),
      trayWaiting_(std::move(trayWaiting)),
      showNotification_([this](const QString& text) {
        tray_.showMessage(QStringLiteral("Tessary"), text, QSystemTrayIcon::Warning);
      }),
      failureNotice_(std::make_shared<TrayFailureNotice>(
          language, [this](const QString& text) { showNotification_(text); })) {
  controller_->setFailureNotifier(failureNotice_);
  actions_.handle(std::string(kShowSettingsWindowAction), [this] {
    // Showing a window that is already visible but minimized would leave it minimized, so that bit
    // is cleared first. Other states, such as maximized, are kept.
    settingsView_.setWindowState(settingsView_.windowState() & ~Qt::WindowMinimized);
    settingsView_.show();
  });
  fillTrayMenu(menu_, trayMenuCommands(*controller_, presenter_, failureNotice_.get()));
  tray_.setIcon(tessaryIcon());
  tray_.setToolTip(QCoreApplication::translate("TessaryApp", "Tessary"));
  tray_.setContextMenu(&menu_);
  // TessaryApp is not a QObject, so menu_ serves as the context object: the connection ends when
  // the menu is destroyed.
  QObject::connect(&tray_, &QSystemTrayIcon::activated, &menu_,
                   [this](QSystemTrayIcon::ActivationReason reason) { activateTrayIcon(reason); });
  trayTimer_.setInterval(trayWaiting_.interval);
  QObject::connect(&trayTimer_, &QTimer::timeout, &menu_, [this] { checkForTray(); });
}

// The look made here does not use up a retry. With the defaults there are up to 21 looks: one now
// and 20 more, 500 ms apart. With no retries the settings window opens within this call.
void TessaryApp::start() {
  trayChecksLeft_ = trayWaiting_.retries;
  if (trayWaiting_.isAvailable()) {
    showTrayIcon();
  } else if (trayChecksLeft_ > 0) {
    trayTimer_.start();
  } else {
    startWithoutTray();
  }
}

// The count drops before the look, and the tray is tested before the count. On the last retry the
// count goes from 1 to 0, yet a tray found at that moment still gets its icon. The timer repeats,
// so both outcomes have to stop it.
void TessaryApp::checkForTray() {
  --trayChecksLeft_;
  if (trayWaiting_.isAvailable()) {
    trayTimer_.stop();
    showTrayIcon();
  } else if (trayChecksLeft_ <= 0) {
    trayTimer_.stop();
    startWithoutTray();
  }
}

void TessaryApp::showTrayIcon() {
  // An empty showsMenuItself counts as no, and a click then pops the menu up.
  trayShowsMenu_ = trayWaiting_.showsMenuItself && trayWaiting_.showsMenuItself();
  tray_.show();
}

void TessaryApp::activateTrayIcon(QSystemTrayIcon::ActivationReason reason) {
  // A click on the icon opens the same menu, as a menu-bar item does, unless the tray
  // shows it already: a second one would open as a window of its own.
  if (reason == QSystemTrayIcon::Trigger && !trayShowsMenu_) menu_.popup(QCursor::pos());
}

void TessaryApp::startWithoutTray() {
  std::fputs("tessary: this desktop shows no tray icons (on GNOME, install and turn on the "
             "AppIndicator extension, Debian package gnome-shell-extension-appindicator); "
             "showing the settings window instead. From a terminal: tessary arrange, "
             "tessary restore, tessary --help\n",
             stderr);
  // Without a tray icon the window is the only way to reach the program.
  QApplication::setQuitOnLastWindowClosed(true);
  openSettings();
}

// The temporary command set may go away after the call, since its closure refers to the member
// presenter_. No notifier is needed, as opening the settings does not use one.
void TessaryApp::openSettings() { trayMenuCommands(*controller_, presenter_).openSettings(); }

}  // namespace tessary
