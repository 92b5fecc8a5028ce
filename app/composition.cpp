// composeController: the concrete pieces of every layer for this user's session. Paths come
// from the XDG variables and the user database; the desktop backend is the one named, or the
// real desktop that runs in this user's session, else the simulated one. The screens always come from
// the surface, so they belong to the same backend: the simulated desktop lists its own
// display, Nemo and Caja read the X server's (XRandR and the work area).
#include "app/composition.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

#include "app/journal_log.h"
#include "app/login_item.h"
#include "app/status_record.h"
#include "app/stderr_log.h"
#include "app/tray_program.h"
#include "core/xdg_dirs.h"
#include "desktop/desktop_directory.h"
#include "desktop/desktop_inventory.h"
#include "desktop/folder_listing.h"
#include "desktop/url_resource_reader.h"
#include "host/desktop_host.h"
#include "host/desktop_process.h"
#include "host/simulated_desktop.h"
#include "persistence/file_preferences_domain.h"
#include "persistence/linux_file_bookmarks.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

// Empty when the lookup fails, the uid has no entry or the entry has no name; currentUserPaths
// passes that on as userName.
std::string userDatabaseName() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 with a null result when the uid is unknown, so the return code alone does
  // not prove an entry. pw_name points into buffer, which dies with this function, so the return
  // copies it into the string.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_name != nullptr) {
    return found->pw_name;
  }
  return {};
}

// The tray program beside the running program, for the autostart entry.
fs::path trayProgramPath() {
  // Finding the running executable can fail with a system_error; the path is then worked out from
  // the usual installed place, so the autostart entry still names a program. Other exceptions pass
  // through.
  try {
    return trayProgramBeside(runningExecutablePath());
  } catch (const std::system_error&) {
    return trayProgramBeside("/usr/bin/tessary");
  }
}

}  // namespace

UserPaths currentUserPaths() {
  UserPaths paths;
  paths.userName = userDatabaseName();
  // The test of the first character refuses an empty HOME as well as a relative one; both fall
  // through to the user database.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    paths.environmentHome = home;
  } else if (const std::optional<URL> user = userHomeDirectoryURL()) {
    paths.environmentHome = user->path();
  } else {
    paths.environmentHome = "/";
  }
  // The order matters from here: both XDG folders fall back on environmentHome, and the Desktop
  // folder is looked up through configHome, so each must be set before the line that reads it.
  // getenv may return null for an unset variable.
  paths.configHome = xdgConfigHome(std::getenv("XDG_CONFIG_HOME"), paths.environmentHome);
  paths.stateHome = xdgStateHome(std::getenv("XDG_STATE_HOME"), paths.environmentHome);
  paths.desktopFolder =
      userDesktopDirectoryURL(paths.configHome, paths.environmentHome.string()).path();
  return paths;
}

std::shared_ptr<host::DesktopSurface> makeDesktopSurface(
    const UserPaths& paths, std::optional<host::DesktopBackend> backend,
    std::shared_ptr<LogSink> log) {
  const host::RealDesktopEnvironment real{paths.desktopFolder, paths.configHome, paths.userName,
                                          {::getuid(), host::currentSessionIdentity()}};
  // The process list is read only when no backend was named; a named one is taken as it is,
  // whether or not it runs in this session.
  const host::DesktopBackend chosen =
      backend ? *backend
              : host::chooseBackend(host::listProcesses("/proc"), real.session,
                                    std::getenv("XDG_CURRENT_DESKTOP"));
  // The lambda holds paths and log by reference and moves log out, so it must be called at most
  // once and before this function returns.
  return host::makeSurface(chosen, real, [&] {
    return std::make_unique<host::SimulatedDesktop>(
        paths.desktopFolder, host::SimulatedDesktop::defaultVolumeRoots(paths.userName),
        host::SimulatedDesktop::defaultStateFile(paths.stateHome), std::move(log));
  });
}

std::shared_ptr<SettingsStore> makeSettingsStore(const UserPaths& paths,
                                                 std::shared_ptr<LogSink> log) {
  auto preferences = std::make_shared<FilePreferencesDomain>(
      defaultPreferencesPath(paths.configHome.c_str(), paths.environmentHome), std::move(log));
  auto bookmarks = std::make_shared<LinuxFileBookmarks>(paths.desktopFolder);
  return std::make_shared<SettingsStore>(std::move(preferences), std::move(bookmarks));
}

std::shared_ptr<DateAddedRecord> makeDateAddedRecord(const UserPaths& paths,
                                                     std::shared_ptr<LogSink> log) {
  return std::make_shared<DateAddedRecord>(
      defaultDateAddedRecordFile(paths.stateHome.c_str(), paths.environmentHome), std::move(log));
}

// Builds in order of dependence: paths, log, surface and record, then the environment that refers
// to them, and the controller last.
Composition composeController(const CompositionOptions& options) {
  Composition composition;
  composition.paths = currentUserPaths();
  const UserPaths& paths = composition.paths;
  std::shared_ptr<LogSink> journal = std::make_shared<JournalLog>();
  // With verbose the stderr sink takes the journal over and stands in front of it; otherwise the
  // journal is the log itself. Only one branch runs, so journal is moved once and must not be used
  // afterwards.
  composition.log =
      options.verbose ? std::make_shared<StderrLog>(std::move(journal)) : std::move(journal);
  composition.surface = makeDesktopSurface(paths, options.backend, composition.log);
  composition.record = makeDateAddedRecord(paths, composition.log);

  auto loginItem = std::make_shared<LoginItem>(
      paths.configHome / "autostart" / (std::string(kAppIdentifier) + ".desktop"),
      trayProgramPath());

  ControllerEnvironment environment;
  environment.screens = composition.surface;
  environment.mainQueue = options.mainQueue;
  environment.log = composition.log;
  environment.folderChooser = options.folderChooser;
  environment.scriptEngine = std::make_shared<host::DesktopHost>(composition.surface);
  // Both folders are looked up anew at each call, not fixed at startup, and come from their own
  // functions instead of composition.paths.
  environment.desktopDirectory = [] { return firstUserDesktopDirectoryURL(); };
  environment.homeDirectory = [] { return userHomeDirectoryURL(); };
  environment.arrivals = composition.record;
  environment.listFolder = [](const URL& folder) { return listFolderEntries(folder); };
  // The record is captured by value: the factory may outlive this function's locals, and each
  // reader it makes shares the same record that environment.arrivals uses.
  environment.makeResourceReader = [record = composition.record]()
      -> std::shared_ptr<DesktopResourceReading> {
    return std::make_shared<URLResourceReader>(record);
  };
  environment.statusRecord =
      std::make_shared<FileStatusRecord>(defaultStatusRecordFile(paths.stateHome));
  environment.watchDesktop = options.watchDesktop;
  // Creating the controller runs its startup, so every field of environment has to be filled in
  // before this line; loginItem and environment are moved away here.
  composition.controller = TessaryController::create(makeSettingsStore(paths, composition.log),
                                                     std::move(loginItem), std::move(environment));
  return composition;
}

}  // namespace tessary
