/*
 * Checks the presenter at two levels. The action fallback and the window search run on a recording
 * SendAction and hand-made lists, while the fixture tests use three real widgets and watch focus,
 * visibility and window state. Bringing a window forward is a queued call, so those tests must let
 * the event loop run before they look at its result.
 */
#include "ui/settings_window_presentation.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>

#include "ui/testing/qt_wait.h"

namespace tessary {
namespace {

using testing::drainEvents;

TEST(SettingsWindowPresenterTest, FallsBackToPreferencesOnlyWhenSettingsIsNotHandled) {
  for (const bool handled : {true, false}) {
    std::vector<std::string> sent;
    // The returned value plays the dispatcher: true ends the request after one name, false makes
    // the presenter send the second.
    QtSettingsWindowPresenter presenter([&](std::string_view action) {
      sent.emplace_back(action);
      return handled;
    });
    presenter.requestSettingsWindow();
    const std::vector<std::string> expected =
        handled ? std::vector<std::string>{"showSettingsWindow:"}
                : std::vector<std::string>{"showSettingsWindow:", "showPreferencesWindow:"};
    EXPECT_EQ(sent, expected) << handled;
  }
}

TEST(SettingsWindowPresenterTest, LastVisibleWindowInListOrder) {
  QWindow a, b, c;
  a.show();
  b.show();
  // c is never shown, so the search from the back skips it and finds b. With a and b swapped it
  // finds a, so the place in the list decides, not the order of creation.
  EXPECT_EQ(lastVisibleWindow({&a, &b, &c}), &b);
  EXPECT_EQ(lastVisibleWindow({&b, &a, &c}), &a);
  EXPECT_EQ(lastVisibleWindow({&c}), nullptr);
  EXPECT_EQ(lastVisibleWindow({}), nullptr);
}

class PresenterWindowsTest : public ::testing::Test {
 protected:
  // The widgets get their windows here, in the order first, second, third, which is the order the
  // default window list returns.
  void showAll() {
    for (QWidget* w : {&first, &second, &third}) w->show();
    drainEvents();
  }
  QWidget first, second, third;
};

TEST_F(PresenterWindowsTest, BringsTheLastVisibleWindowForwardOnALaterTurn) {
  showAll();
  // A hidden window stays in the list, so the search has to pass over third and stop at second.
  // Focus starts on first so that the move can be seen.
  third.hide();
  first.activateWindow();
  ASSERT_TRUE(testing::waitUntil([&] { return QGuiApplication::focusWindow() == first.windowHandle(); }));

  // Neither action is handled; activation and the front-bringing still happen.
  QtSettingsWindowPresenter presenter([](std::string_view) { return false; });
  presenter.requestSettingsWindow();
  presenter.activateApplication();
  presenter.bringSettingsWindowToFront();
  EXPECT_EQ(QGuiApplication::focusWindow(), first.windowHandle()) << "ran before the next turn";
  EXPECT_TRUE(testing::waitUntil(
      [&] { return QGuiApplication::focusWindow() == second.windowHandle(); }));
}

TEST_F(PresenterWindowsTest, NothingHappensWhenNoWindowIsVisible) {
  // Counts the calls of the window list. Without it the test would also pass if the queued call
  // had never run.
  int listed = 0;
  QtSettingsWindowPresenter presenter([](std::string_view) { return true; }, [&] {
    ++listed;
    QList<QWindow*> windows;
    for (QWidget* w : {&first, &second, &third}) {
      w->winId();  // gives the hidden widget its window
      windows.append(w->windowHandle());
    }
    return windows;
  });
  QWindow* const focusBefore = QGuiApplication::focusWindow();
  presenter.bringSettingsWindowToFront();
  drainEvents();
  EXPECT_EQ(listed, 1);
  EXPECT_EQ(QGuiApplication::focusWindow(), focusBefore);
  for (QWidget* w : {&first, &second, &third}) EXPECT_FALSE(w->isVisible());
}

TEST_F(PresenterWindowsTest, ActivationRestoresMinimizedWindows) {
  showAll();
  second.showMinimized();
  drainEvents();
  QtSettingsWindowPresenter presenter([](std::string_view) { return true; });
  // Qt counts a minimized window as visible, so activation reaches second and clears its minimized
  // bit.
  presenter.activateApplication();
  EXPECT_FALSE(second.windowHandle()->windowStates() & Qt::WindowMinimized);
}

}  // namespace
}  // namespace tessary
