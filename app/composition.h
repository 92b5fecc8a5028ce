// The one composition root of the program: the controller and its outside world put together
// from the concrete pieces of every layer, for the tray application and the command line
// alike. Each of them adds only its own seams (the main queue and the folder chooser). Main
// thread, once per process.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/folder_chooser.h"
#include "app/main_queue.h"
#include "app/tessary_controller.h"
#include "core/log.h"
#include "desktop/date_added_record.h"
#include "host/backend_choice.h"
#include "host/desktop_surface.h"
#include "persistence/settings_store.h"

namespace tessary {

// Where this user's things are. The XDG folders are found from $HOME (when absolute), as the
// desktop session finds them; the home directory that the Desktop folder check compares with
// is the user database's.
struct UserPaths {
  std::filesystem::path environmentHome;  // $HOME when absolute, else the user database's
  std::string userName;                   // from the user database; may be empty
  std::filesystem::path configHome;       // XDG_CONFIG_HOME
  std::filesystem::path stateHome;        // XDG_STATE_HOME
  std::filesystem::path desktopFolder;    // XDG_DESKTOP_DIR, else environmentHome/Desktop
};

// The paths of this process's user, from the environment and the user database. Never fails:
// without any home directory the home is "/".
UserPaths currentUserPaths();

// The surface of backend, or of the backend that host::chooseBackend finds running in this
// session. Never null; nothing is read yet. log (may be null) hears of state moved aside.
std::shared_ptr<host::DesktopSurface> makeDesktopSurface(
    const UserPaths& paths, std::optional<host::DesktopBackend> backend,
    std::shared_ptr<LogSink> log = nullptr);

// The settings store over the user's preferences file and bookmarks; log, when given, hears
// of a preferences file moved aside.
std::shared_ptr<SettingsStore> makeSettingsStore(const UserPaths& paths,
                                                 std::shared_ptr<LogSink> log = nullptr);

// The date-added record of the user ($XDG_STATE_HOME/tessary/date-added.db). log (may be
// null) hears of a database moved aside.
std::shared_ptr<DateAddedRecord> makeDateAddedRecord(const UserPaths& paths,
                                                     std::shared_ptr<LogSink> log = nullptr);

struct CompositionOptions {
  std::shared_ptr<MainQueue> mainQueue;
  std::shared_ptr<FolderChoosing> folderChooser;
  // Nothing: the backend that runs in this session (host::chooseBackend).
  std::optional<host::DesktopBackend> backend;
  // Mirror every log entry to stderr as well as the journal.
  bool verbose = false;
  // Watch the granted Desktop folder and arrange its changes automatically (the tray
  // application, `watch`); a process that runs one command and exits leaves it off.
  bool watchDesktop = true;
};

struct Composition {
  std::shared_ptr<TessaryController> controller;
  // The desktop the controller drives; its displays are the controller's screens.
  std::shared_ptr<host::DesktopSurface> surface;
  std::shared_ptr<DateAddedRecord> record;
  std::shared_ptr<LogSink> log;
  UserPaths paths;
};

// The controller of this process over the user's preferences file, bookmarks, autostart
// entry, journal, date-added record and desktop surface. Runs the controller's startup.
// Never fails: a piece that cannot be set up falls back as its own layer describes.
Composition composeController(const CompositionOptions& options);

}  // namespace tessary
