/*
 * Drives TessaryApp through its menu entries, its start and clicks on its icon, then looks at the
 * menu texts, the window, the tray icon and the notifications. The controller is a real one over
 * in-memory fakes with no folder granted, so arranging fails for lack of access. The waiting tests
 * replace the tray lookup with a counter and a 1 ms interval, which makes the retries quick and
 * countable. Quitting on the last closed window is a setting of the whole application, so those
 * tests set it before they start and put it back afterwards.
 */
#include "ui/tessary_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>

#include "app/controller_commands.h"
#include "ui/testing/controller_fixture.h"
#include "ui/testing/qt_wait.h"

namespace tessary {
namespace {

using testing::drainEvents;

// Each call also checks that every entry is enabled, cannot be ticked and has no shortcut.
// Separators come back as "---", so the list fixes the grouping as well as the order.
std::vector<std::string> menuTexts(const QMenu& menu) {
  std::vector<std::string> texts;
  for (const QAction* action : menu.actions()) {
    texts.push_back(action->isSeparator() ? "---" : action->text().toStdString());
    EXPECT_TRUE(action->isEnabled());
    EXPECT_FALSE(action->isCheckable());
    EXPECT_TRUE(action->shortcut().isEmpty());
  }
  return texts;
}

// Matches the whole text of an entry. When none matches, it records a failure and returns null.
QAction* item(QMenu& menu, const char* text) {
  for (QAction* action : menu.actions()) {
    if (action->text() == QString::fromUtf8(text)) return action;
  }
  ADD_FAILURE() << text;
  return nullptr;
}

class TessaryAppTest : public ::testing::Test {
 protected:
  testing::ControllerFixture fixture;
  std::shared_ptr<TessaryController> controller = fixture.makeController();
  // Must be declared after controller, because members are initialised in order and the app takes
  // the finished controller.
  TessaryApp app{controller};
};

TEST(TessaryAppNotificationTest, AFailureFromTheMenuIsShownInTheUsersLanguageAndSuccessIsNot) {
  testing::ControllerFixture fixture;
  auto controller = fixture.makeController();
  TessaryApp app(controller, {}, Language::english);
  std::vector<std::string> shown;
  app.showNotificationsWith([&](const QString& text) { shown.push_back(text.toStdString()); });

  item(app.trayMenu(), "立即整理")->trigger();  // no grant
  item(app.trayMenu(), "恢复上次位置")->trigger();  // nothing saved: restored, quietly
  drainEvents();
  // The controller's own message is the Chinese text, which TrayFailureNotice translates on its
  // way out. A single entry after two commands shows that the restore was not reported.
  EXPECT_EQ(shown, std::vector<std::string>{"Grant access to the Desktop folder in the settings first."});

  // An arrangement asked for by the command line prints its own outcome: nothing is shown.
  ControllerCommands commands(controller, std::make_shared<PresetFolderChooser>(), "memory");
  EXPECT_FALSE(commands.arrange().ok);
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(TessaryAppTest, TheMenuIsTheSameInEveryControllerState) {
  // The escape is the single ellipsis character, the same one other tests type directly. Three
  // full stops would not match.
  const std::vector<std::string> expected = {"立即整理", "恢复上次位置", "---", "设置\u2026", "---",
                                             "Quit"};
  EXPECT_EQ(menuTexts(app.trayMenu()), expected);

  // No grant: arranging says so in the settings window; the menu stays as it is.
  item(app.trayMenu(), "立即整理")->trigger();
  drainEvents();
  EXPECT_EQ(controller->statusMessage(), "请先在设置中授权访问桌面文件夹。");
  EXPECT_EQ(app.settingsView().findChild<QLabel*>("statusMessage")->text().toStdString(),
            "请先在设置中授权访问桌面文件夹。");
  EXPECT_EQ(menuTexts(app.trayMenu()), expected);

  // Neither setting may leave a trace in the menu, such as a tick or a new entry, which menuTexts
  // checks again below.
  controller->setAutomaticallyArrange(true);
  controller->setLaunchAtLogin(true);
  item(app.trayMenu(), "恢复上次位置")->trigger();
  drainEvents();
  EXPECT_EQ(menuTexts(app.trayMenu()), expected);
}

TEST_F(TessaryAppTest, SettingsItemOpensTheWindowAndBringsItForward) {
  ASSERT_FALSE(app.settingsView().isVisible());
  item(app.trayMenu(), "设置…")->trigger();
  // The window is shown within the trigger, so this holds at once. Focus moves only with the
  // queued call, hence the wait that follows.
  EXPECT_TRUE(app.settingsView().isVisible());
  EXPECT_TRUE(testing::waitUntil(
      [&] { return QGuiApplication::focusWindow() == app.settingsView().windowHandle(); }));

  // Closing only hides the window; the menu opens it again.
  EXPECT_TRUE(app.settingsView().close());
  EXPECT_FALSE(app.settingsView().isVisible());
  item(app.trayMenu(), "设置…")->trigger();
  EXPECT_TRUE(app.settingsView().isVisible());
}

// The condition never comes true, so the wait lasts its full time while timers go on firing.
void runEventsFor(int milliseconds) {
  testing::waitUntil([] { return false; }, milliseconds);
}

// The tray shows up after the given number of checks (never when negative).
struct TrayAfter {
  int checks;
  int made = 0;
  // The call is counted before it is judged: with checks at 3 the first three calls say no and the
  // fourth says yes. A negative number says no each time but still counts.
  bool operator()() { return ++made > checks && checks >= 0; }
};

class TrayWaitingTest : public ::testing::Test {
 protected:
  // As the program sets it before it starts the app.
  void SetUp() override { QApplication::setQuitOnLastWindowClosed(false); }
  void TearDown() override { QApplication::setQuitOnLastWindowClosed(true); }
  // std::function may copy what it holds, so the counter sits behind a shared pointer and the test
  // reads the same count that the app raises.
  TrayWaiting waiting(const std::shared_ptr<TrayAfter>& tray) {
    return TrayWaiting{[tray] { return (*tray)(); }, std::chrono::milliseconds(1), kRetries,
                       [] { return false; }};
  }
  static constexpr int kRetries = 5;
  testing::ControllerFixture fixture;
  std::shared_ptr<TessaryController> controller = fixture.makeController();
};

TEST_F(TrayWaitingTest, ATrayThatAppearsWithinTheWaitGetsTheIcon) {
  // The last case is the limit: one look in start() and five timed ones make six, and a tray with
  // checks at 5 says yes on the sixth.
  for (const int checks : {0, 3, kRetries}) {
    SCOPED_TRACE(checks);
    const auto tray = std::make_shared<TrayAfter>(TrayAfter{checks});
    TessaryApp app(controller, waiting(tray));
    app.start();
    EXPECT_EQ(app.showsTrayIcon(), checks == 0);  // looked for at once
    ASSERT_TRUE(testing::waitUntil([&] { return app.showsTrayIcon(); }));
    runEventsFor(20);  // no checks after the tray is found
    EXPECT_EQ(tray->made, checks + 1);
    EXPECT_FALSE(app.settingsView().isVisible());
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
  }
}

TEST_F(TrayWaitingTest, WithoutATrayByTheEndTheSettingsWindowOpens) {
  // The second case would say yes on its seventh look, one after the app has given up. Both cases
  // therefore end at six looks.
  for (const int checks : {-1, kRetries + 1}) {
    SCOPED_TRACE(checks);
    const auto tray = std::make_shared<TrayAfter>(TrayAfter{checks});
    TessaryApp app(controller, waiting(tray));
    app.start();
    EXPECT_FALSE(app.settingsView().isVisible()) << "gave up before waiting";
    ASSERT_TRUE(testing::waitUntil([&] { return app.settingsView().isVisible(); }));
    runEventsFor(20);
    EXPECT_EQ(tray->made, kRetries + 1);
    EXPECT_FALSE(app.showsTrayIcon());
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
    // Otherwise the check above would pass in the next round on the value left by this one.
    QApplication::setQuitOnLastWindowClosed(false);
    app.settingsView().hide();
  }
}

TEST_F(TrayWaitingTest, AClickPopsTheMenuUpOnlyWhereTheTrayDoesNotShowItItself) {
  for (const bool hostShowsMenu : {false, true}) {
    SCOPED_TRACE(hostShowsMenu);
    // No retries are needed, since the tray is found by the look in start().
    TessaryApp app(controller, TrayWaiting{[] { return true; }, std::chrono::milliseconds(1), 0,
                                           [=] { return hostShowsMenu; }});
    app.start();
    ASSERT_TRUE(app.showsTrayIcon());
    // This reason stands for a request for the context menu, which the tray handles through
    // setContextMenu, so the app must not pop up the menu in either case.
    app.activateTrayIcon(QSystemTrayIcon::Context);
    drainEvents();
    EXPECT_FALSE(app.trayMenu().isVisible());
    app.activateTrayIcon(QSystemTrayIcon::Trigger);
    drainEvents();
    EXPECT_EQ(app.trayMenu().isVisible(), !hostShowsMenu);
    app.trayMenu().hide();
  }
}

}  // namespace
}  // namespace tessary
