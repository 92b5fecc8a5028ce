// runTrayApplication: the single-instance rule (the bus name, before any connection to the
// display), then the QApplication, the translations, the composition root with the ui's
// seams (Qt's main queue, the folder dialog), the tray, the bus object with the controller's
// commands, and the event loop.
#include "ui/tray_application.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QScreen>
#include <QTranslator>

#include "app/composition.h"
#include "app/controller_commands.h"
#include "app/preset_folder_chooser.h"
#include "app/tessary_bus.h"
#include "app/user_language.h"
#include "ui/qt_folder_chooser.h"
#include "ui/qt_main_queue.h"
#include "ui/qt_session_bus.h"
#include "ui/tessary_app.h"

namespace tessary {
namespace {

using namespace std::chrono_literals;

// How long a second start waits for the running instance, which may be busy with an
// arrangement.
constexpr auto kAnswerTimeout = std::chrono::microseconds(15s);
// How often a second start tries again when the owner went away before it answered.
constexpr int kOwnerAttempts = 3;

enum class Instance { first, other };

// Asks the owner of the name to show its settings, or takes the name when it went away in
// between. Instance::other with the exit status for this process, or Instance::first when this
// process owns the name now. Throws BusError when the bus fails.
std::pair<Instance, int> claimOrAskRunningInstance(SessionBus& bus) {
  for (int attempt = 0;; ++attempt) {
    if (bus.requestName(kBusName)) return {Instance::first, EXIT_SUCCESS};
    try {
      const CommandReply reply = TessaryBusClient(bus, kAnswerTimeout).showSettings();
      if (reply.ok) return {Instance::other, EXIT_SUCCESS};
      // `tessary watch` owns the name: it has no window to show.
      std::fprintf(stderr, "tessary: %s\n", reply.message.c_str());
      return {Instance::other, EXIT_FAILURE};
    } catch (const BusError& error) {
      if (error.kind != BusErrorKind::noOwner || attempt + 1 >= kOwnerAttempts) {
        std::fputs(error.kind == BusErrorKind::timedOut
                       ? "tessary: Tessary already runs for this user but did not answer in time\n"
                       : "tessary: Tessary already runs for this user but cannot be reached\n",
                   stderr);
        return {Instance::other, EXIT_FAILURE};
      }
    }
  }
}

}  // namespace

void installTranslations(QTranslator& translator, Language language) {
  const QString name = language == Language::chinese ? QStringLiteral("tessary_zh_CN")
                                                     : QStringLiteral("tessary_en");
  const QStringList folders = {
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(TESSARY_TRANSLATIONS_RELATIVE_DIR)),
      QStringLiteral(TESSARY_TRANSLATIONS_BUILD_DIR),
  };
  for (const QString& folder : folders) {
    if (translator.load(name, folder)) {
      QCoreApplication::installTranslator(&translator);
      return;
    }
  }
}

int runTrayApplication(int argc, char** argv, const TrayOptions& options) {
  std::optional<SessionBus> bus;
  try {
    bus.emplace(SessionBus::connect());
    const auto [instance, status] = claimOrAskRunningInstance(*bus);
    if (instance == Instance::other) return status;
  } catch (const BusError& error) {
    std::fprintf(stderr, "tessary: %s; running without it (other commands will not reach this one)\n",
                 error.kind == BusErrorKind::unavailable ? "no session bus"
                                                         : "cannot own the bus name");
    bus.reset();
  }

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tessary"));
  QApplication::setOrganizationDomain(QStringLiteral("tessary.org"));
  QApplication::setDesktopFileName(QStringLiteral("org.tessary.Tessary"));
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(tessaryIcon());
  const Language language = userLanguage();
  QTranslator translator;
  installTranslations(translator, language);

  // A request from another process gives its folder beforehand, so it never opens the dialog.
  auto chooser = std::make_shared<PresetFolderChooser>(std::make_shared<QtFolderChooser>(language));
  auto queue = std::make_shared<QtMainQueue>();
  const Composition composition = composeController(CompositionOptions{
      .mainQueue = queue,
      .folderChooser = chooser,
      .backend = options.backend,
      .verbose = options.verbose,
  });
  const std::optional<host::DesktopBackend> backend =
      host::backendNamed(composition.surface->name());
  TessaryApp app(composition.controller, {}, language,
                 std::string(backend ? host::arrangementHint(*backend) : std::string_view()));
  std::optional<TessaryBusObject> object;
  std::optional<QtSessionBus> driver;
  if (bus) {
    try {
      object.emplace(*bus,
                     std::make_shared<ControllerCommands>(composition.controller, chooser,
                                                          composition.surface->name()),
                     queue, [&app] { app.openSettings(); });
      driver.emplace(*bus);
    } catch (const BusError&) {
      std::fputs("tessary: cannot serve other commands on the session bus\n", stderr);
    }
  }
  app.start();
  // A display plugged in, taken away or moved: the arrangement that follows puts back the
  // layout kept for the displays as they are now. Qt's screens only tell of the change here;
  // the grid never comes from them.
  const auto displaysChanged = [controller = composition.controller] {
    controller->handleDisplayChange();
  };
  const auto watchScreen = [&application, displaysChanged](QScreen* screen) {
    QObject::connect(screen, &QScreen::geometryChanged, &application, displaysChanged);
  };
  for (QScreen* screen : QGuiApplication::screens()) watchScreen(screen);
  QObject::connect(&application, &QGuiApplication::screenAdded, &application,
                   [watchScreen, displaysChanged](QScreen* screen) {
                     watchScreen(screen);
                     displaysChanged();
                   });
  QObject::connect(&application, &QGuiApplication::screenRemoved, &application, displaysChanged);
  QObject::connect(&application, &QGuiApplication::primaryScreenChanged, &application,
                   displaysChanged);
  const int status = application.exec();
  driver.reset();
  object.reset();
  return status;
}

}  // namespace tessary
