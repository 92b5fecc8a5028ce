// QtSettingsWindowPresenter. The window list is QGuiApplication::topLevelWindows(), which
// keeps the order in which the windows were created; QApplication::topLevelWidgets() comes
// from a hash set and has no order to speak of.
#include "ui/settings_window_presentation.h"

#include <QGuiApplication>
#include <QMetaObject>

namespace tessary {

QtSettingsWindowPresenter::QtSettingsWindowPresenter(SendAction sendAction, WindowList windows)
    : sendAction_(std::move(sendAction)), windows_(std::move(windows)) {
  if (!windows_) windows_ = [] { return QGuiApplication::topLevelWindows(); };
}

void QtSettingsWindowPresenter::requestSettingsWindow() {
  if (!sendAction_(kShowSettingsWindowAction)) sendAction_(kShowPreferencesWindowAction);
}

void QtSettingsWindowPresenter::activateApplication() {
  for (QWindow* window : windows_()) {
    if (window->isVisible() && (window->windowStates() & Qt::WindowMinimized)) {
      window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    }
  }
}

void QtSettingsWindowPresenter::bringSettingsWindowToFront() {
  QMetaObject::invokeMethod(
      QGuiApplication::instance(),
      [windows = windows_] {
        // The platform's order: make the window the key window first, then order it front.
        if (QWindow* window = lastVisibleWindow(windows())) {
          window->requestActivate();
          window->raise();
        }
      },
      Qt::QueuedConnection);
}

QWindow* lastVisibleWindow(const QList<QWindow*>& windows) {
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if ((*it)->isVisible()) return *it;
  }
  return nullptr;
}

}  // namespace tessary
