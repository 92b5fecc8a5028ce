// Opening the settings window from the tray menu, in three steps: ask the application to
// show its settings window, activate the application, and on a later turn of the event loop
// bring the last visible window forward. Main thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <QList>
#include <QWindow>

namespace tessary {

inline constexpr std::string_view kShowSettingsWindowAction = "showSettingsWindow:";
inline constexpr std::string_view kShowPreferencesWindowAction = "showPreferencesWindow:";

class SettingsWindowPresenting {
 public:
  virtual ~SettingsWindowPresenting() = default;
  SettingsWindowPresenting() = default;
  SettingsWindowPresenting(const SettingsWindowPresenting&) = delete;
  SettingsWindowPresenting& operator=(const SettingsWindowPresenting&) = delete;

  // Asks for the settings window through the application's actions. Never fails. Main thread.
  virtual void requestSettingsWindow() = 0;
  // Makes the application the active one. Never fails. Main thread.
  virtual void activateApplication() = 0;
  // Schedules bringing the last visible window forward and returns at once. Main thread.
  virtual void bringSettingsWindowToFront() = 0;
};

// The application's action dispatch: takes an action name, returns whether anyone handled it.
using SendAction = std::function<bool(std::string_view action)>;

// Lists the application's top-level windows in the order they were created.
using WindowList = std::function<QList<QWindow*>()>;

class QtSettingsWindowPresenter final : public SettingsWindowPresenting {
 public:
  // REQUIRES: a QGuiApplication exists while the presenter is used.
  explicit QtSettingsWindowPresenter(SendAction sendAction, WindowList windows = {});

  // Sends "showSettingsWindow:", and "showPreferencesWindow:" only when the first was not
  // handled.
  void requestSettingsWindow() override;
  // Qt has no activation of a whole application: every visible window that is minimized is
  // restored, which is what an activation shows of it.
  void activateApplication() override;
  // On a later turn: the last visible window of the list is asked to become the active
  // window, then raised; nothing happens when no window is visible.
  void bringSettingsWindowToFront() override;

 private:
  SendAction sendAction_;
  WindowList windows_;
};

// The last visible window of the list, or null. Pure.
QWindow* lastVisibleWindow(const QList<QWindow*>& windows);

}  // namespace tessary
