// runTrayApplication: single-instance check (before any connection to the display), then
// the QApplication, the translations, the composition root with the ui's seams (Qt's main
// queue, the folder dialog), the tray, the instance server with the controller's commands,
// and the event loop.
#include "ui/tray_application.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <thread>

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/composition.h"
#include "app/controller_commands.h"
#include "app/instance_channel.h"
#include "app/preset_folder_chooser.h"
#include "app/user_language.h"
#include "ui/instance_server.h"
#include "ui/qt_folder_chooser.h"
#include "ui/qt_main_queue.h"
#include "ui/tessary_app.h"

namespace tessary {
namespace {

using namespace std::chrono_literals;

// How long a second instance waits for the running one, which may be busy with an
// arrangement or still starting up.
constexpr auto kAnswerTimeout = 15s;
constexpr auto kStartupRetryPause = 100ms;

// Asks the running instance to show its settings. The exit status for this process.
int askRunningInstance(const std::filesystem::path& socket) {
  const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
  for (;;) {
    try {
      const InstanceResponse response = sendInstanceRequest(socket, {std::string(kShowSettingsCommand), {}},
                                                            std::chrono::duration_cast<std::chrono::milliseconds>(kAnswerTimeout));
      if (response.ok) return EXIT_SUCCESS;
      std::fprintf(stderr, "tessary: %s\n", response.message.c_str());
      return EXIT_FAILURE;
    } catch (InstanceChannelError error) {
      // The lock holder may not be listening yet.
      if (error == InstanceChannelError::noInstance &&
          std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kStartupRetryPause);
        continue;
      }
      std::fputs("tessary: another instance is running but does not answer\n", stderr);
    } catch (const std::system_error& error) {
      std::fprintf(stderr, "tessary: cannot reach the running instance: %s\n",
                   error.code().message().c_str());
    }
    return EXIT_FAILURE;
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
  std::optional<std::filesystem::path> socket;
  std::optional<InstanceLock> lock;
  try {
    socket = instanceSocketPath(std::getenv("XDG_RUNTIME_DIR"), ::getuid());
    lock = InstanceLock::tryAcquire(instanceLockPath(*socket));
    if (!lock) return askRunningInstance(*socket);
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "tessary: no instance channel (%s); running without it\n",
                 error.code().message().c_str());
    socket.reset();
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
  const Composition composition = composeController(CompositionOptions{
      .mainQueue = std::make_shared<QtMainQueue>(),
      .folderChooser = chooser,
      .backend = options.backend,
      .verbose = options.verbose,
  });
  const std::optional<host::DesktopBackend> backend =
      host::backendNamed(composition.surface->name());
  TessaryApp app(composition.controller, {}, language,
                 std::string(backend ? host::arrangementHint(*backend) : std::string_view()));
  addControllerCommands(app.requests(), composition.controller, chooser,
                        composition.surface->name());
  std::optional<InstanceServer> server;
  if (socket) {
    server.emplace(*socket, app.requests());
    if (!server->listen()) {
      std::fputs("tessary: cannot listen for other instances\n", stderr);
    }
  }
  app.start();
  return application.exec();
}

}  // namespace tessary
