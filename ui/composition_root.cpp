// composeController: the concrete pieces of every layer for this user's session. Paths come
// from the XDG variables and the user database; the desktop backend is the real desktop
// that runs for this user, else the simulated one. A real desktop's displays come from Qt's
// screens; the simulated desktop lists its own.
#include "ui/composition_root.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/journal_log.h"
#include "app/login_item.h"
#include "core/log.h"
#include "core/xdg_dirs.h"
#include "desktop/date_added_record.h"
#include "desktop/desktop_directory.h"
#include "desktop/folder_listing.h"
#include "desktop/url_resource_reader.h"
#include "host/backend_choice.h"
#include "host/desktop_host.h"
#include "host/desktop_process.h"
#include "host/simulated_desktop.h"
#include "persistence/file_preferences_domain.h"
#include "persistence/linux_file_bookmarks.h"
#include "persistence/settings_store.h"
#include "ui/qt_screen_listing.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

// As filled by currentUser, home is absolute, while name stays empty when the user database has no
// entry for this uid.
struct UserAccount {
  fs::path home;
  std::string name;
};

// $HOME when absolute, else the user database's home; the name from the user database.
UserAccount currentUser() {
  UserAccount user;
  // Holds the strings that the entry's pointers refer to, so home and name are copied out before
  // it goes.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r also returns 0 when the uid has no entry and then leaves found null, hence both
  // checks.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
    user.home = found->pw_dir != nullptr ? found->pw_dir : "";
    user.name = found->pw_name != nullptr ? found->pw_name : "";
  }
  // A relative value such as "work" is ignored and the database's home stays.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') user.home = home;
  // The last resort keeps every path built on home absolute, whatever the two sources gave.
  if (user.home.empty() || !user.home.is_absolute()) user.home = "/";
  return user;
}

// The path of the running program, for the autostart entry.
fs::path executablePath() {
  // With the error_code overload an unreadable link does not throw; the bare program name is
  // returned instead.
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path("tessary") : self;
}

}  // namespace

std::shared_ptr<TessaryController> composeController(const UiSeams& seams) {
  const UserAccount user = currentUser();
  const fs::path configHome = xdgConfigHome(std::getenv("XDG_CONFIG_HOME"), user.home);
  const fs::path stateHome = xdgStateHome(std::getenv("XDG_STATE_HOME"), user.home);
  const std::optional<URL> desktop = firstUserDesktopDirectoryURL();
  // With no desktop URL and a home of /home/u this gives /home/u/Desktop. The bookmarks and both
  // kinds of backend get this same folder.
  const fs::path desktopFolder = desktop ? fs::path(desktop->path()) : user.home / "Desktop";

  auto preferences = std::make_shared<FilePreferencesDomain>(
      defaultPreferencesPath(std::getenv("XDG_CONFIG_HOME"), user.home));
  auto bookmarks = std::make_shared<LinuxFileBookmarks>(desktopFolder);
  auto store = std::make_shared<SettingsStore>(preferences, bookmarks);
  auto loginItem = std::make_shared<LoginItem>(
      configHome / "autostart" / (std::string(kAppIdentifier) + ".desktop"), executablePath());

  const host::RealDesktopEnvironment real{desktopFolder, configHome, user.name, ::getuid()};
  const host::DesktopBackend backend = host::chooseBackend(
      host::listProcesses("/proc"), ::getuid(), std::getenv("XDG_CURRENT_DESKTOP"));
  // The callback builds the simulated desktop only if makeSurface calls it. It captures this
  // function's locals by reference, so it must not be kept and called after composeController
  // returns.
  std::shared_ptr<host::DesktopSurface> surface = host::makeSurface(backend, real, [&] {
    return std::make_unique<host::SimulatedDesktop>(
        desktopFolder, host::SimulatedDesktop::defaultVolumeRoots(user.name),
        host::SimulatedDesktop::defaultStateFile(stateHome));
  });

  // One record is shared: it serves as the controller's arrivals and is handed to each resource
  // reader made below, so they all work on the same object.
  auto record = std::make_shared<DateAddedRecord>(
      defaultDateAddedRecordFile(std::getenv("XDG_STATE_HOME"), user.home));

  ControllerEnvironment environment;
  if (backend == host::DesktopBackend::simulated) {
    // The surface that DesktopHost drives also lists the displays here, so icon positions and
    // screens come from one simulated desktop.
    environment.screens = surface;
  } else {
    environment.screens = std::make_shared<QtScreenListing>();
  }
  environment.mainQueue = seams.mainQueue;
  environment.log = std::make_shared<JournalLog>();
  environment.folderChooser = seams.folderChooser;
  environment.scriptEngine = std::make_shared<host::DesktopHost>(surface);
  // Looked up again at each call, unlike desktopFolder, which is fixed once for the bookmarks and
  // the backend.
  environment.desktopDirectory = [] { return firstUserDesktopDirectoryURL(); };
  // Home is copied into the closure because user ends with this function while the controller
  // lives on.
  environment.homeDirectory = [home = user.home] {
    return std::optional<URL>(URL::fileURL(home.string(), /*isDirectory=*/true));
  };
  environment.arrivals = record;
  environment.listFolder = [](const URL& folder) { return listFolderEntries(folder); };
  // Each call makes a new reader; the captured shared_ptr keeps the record alive for as long as
  // this function object exists.
  environment.makeResourceReader = [record]() -> std::shared_ptr<DesktopResourceReading> {
    return std::make_shared<URLResourceReader>(record);
  };
  return TessaryController::create(std::move(store), std::move(loginItem),
                                   std::move(environment));
}

}  // namespace tessary
