// tessary_screenshot: renders the settings window and the open tray menu to PNG files, for a
// person to look at. Runs against an in-memory controller; needs a display (Xvfb will do).
//   tessary_screenshot OUTPUT_FOLDER
// The texts are in the language that LANGUAGE, LC_ALL, LC_MESSAGES and LANG choose.
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QTranslator>

#include "host/backend_choice.h"
#include "ui/tessary_app.h"
#include "ui/tray_application.h"
#include "ui/testing/controller_fixture.h"
#include "ui/testing/qt_wait.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fputs("usage: tessary_screenshot OUTPUT_FOLDER\n", stderr);
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  tessary::testing::ControllerFixture fixture;
  auto controller = fixture.makeController();
  // In the language of the environment, as the tray application shows it.
  const tessary::Language language = tessary::userLanguage();
  QTranslator translator;
  tessary::installTranslations(translator, language);
  // As on Cinnamon, whose desktop needs a switch turned off.
  tessary::TessaryApp app(
      controller, {}, language,
      std::string(tessary::host::arrangementHint(tessary::host::DesktopBackend::nemo)));

  bool ok = true;
  const auto save = [&](const QPixmap& image, const char* name) {
    const QString path = folder.filePath(QString::fromLatin1(name));
    if (image.isNull() || !image.save(path)) {
      std::fprintf(stderr, "tessary_screenshot: cannot write %s\n", qPrintable(path));
      ok = false;
    } else {
      std::printf("%s\n", qPrintable(path));
    }
  };

  app.openSettings();
  tessary::testing::waitUntil([&] { return app.settingsView().isVisible(); });
  tessary::testing::drainEvents();
  save(app.settingsView().grab(), "settings-window.png");

  // A state with every toggle the other way and a longer message.
  controller->setFillGaps(false);
  controller->setArrangeMountedVolumes(false);
  controller->setAutomaticallyArrange(true);
  controller->setFinderLayoutConfirmed(true);
  controller->setColumnSpacing(172);
  controller->arrangeNow();
  tessary::testing::drainEvents();
  save(app.settingsView().grab(), "settings-window-changed.png");

  QMenu& menu = app.trayMenu();
  menu.popup(QPoint(40, 40));
  tessary::testing::waitUntil([&] { return menu.isVisible(); });
  tessary::testing::drainEvents();
  save(menu.grab(), "tray-menu.png");
  menu.hide();

  save(QIcon(QStringLiteral(":/icons/org.tessary.Tessary.svg")).pixmap(64, 64), "icon.png");
  return ok ? 0 : 1;
}
