// TessaryController: the one object that holds the state shown to the user and carries out
// every command. All operations run on the main thread, to their end, and never throw:
// every outcome meant for the user ends in statusMessage().
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/folder_chooser.h"
#include "app/login_item.h"
#include "app/main_queue.h"
#include "app/status_record.h"
#include "core/date.h"
#include "core/desktop_model.h"
#include "core/layout_coordinator.h"
#include "core/log.h"
#include "core/screens.h"
#include "desktop/desktop_arrivals.h"
#include "desktop/desktop_inventory.h"
#include "desktop/finder_desktop_client.h"
#include "persistence/settings_store.h"

namespace tessary {

class FailureNotifying;


class DesktopMonitor;

// The outside world of the controller, passed in by the one composition root.
struct ControllerEnvironment {
  std::shared_ptr<ScreenListing> screens;
  std::shared_ptr<MainQueue> mainQueue;
  std::shared_ptr<LogSink> log;
  std::shared_ptr<FolderChoosing> folderChooser;
  // Runs the scripts of the desktop backend; a fresh runner is made from it per command.
  std::shared_ptr<ScriptEngine> scriptEngine;
  // The first user-domain Desktop directory (XDG_DESKTOP_DIR), or nothing.
  std::function<std::optional<URL>()> desktopDirectory;
  // The current user's home directory, or nothing.
  std::function<std::optional<URL>()> homeDirectory;
  // Told by the monitor of entries that joined the Desktop folder; may be null.
  std::shared_ptr<DesktopArrivalRecording> arrivals;
  // The direct entries of a folder, hidden ones included; throws std::system_error.
  std::function<std::vector<URL>(const URL& folder)> listFolder;
  // A fresh reader of the entries' dates and flags, one per arrangement.
  std::function<std::shared_ptr<DesktopResourceReading>()> makeResourceReader;
  // Keeps the last status message for the next process; may be null (nothing is kept).
  std::shared_ptr<StatusRecording> statusRecord;
  // Whether a granted Desktop folder is watched (the desktop monitor and its thread) so that
  // changes are arranged automatically. Off for a process that runs one command and exits.
  bool watchDesktop = true;
  // How names order the queue where its order leaves a tie.
  NameCollation names = userNameCollation();
};

enum class ObservedProperty { settings, statusMessage, launchAtLogin, arranging };

class TessaryController : public std::enable_shared_from_this<TessaryController> {
 public:
  using ObserverId = std::uint64_t;

  // Builds the controller and runs the startup: the status message the record kept last
  // (else "准备就绪"), settings loaded, launch at login read, the stored Desktop folder grant
  // restored (which starts the monitor when the environment watches the desktop).
  static std::shared_ptr<TessaryController> create(std::shared_ptr<SettingsStore> store,
                                                   std::shared_ptr<LoginItemControlling> loginItem,
                                                   ControllerEnvironment environment);
  ~TessaryController();
  TessaryController(const TessaryController&) = delete;
  TessaryController& operator=(const TessaryController&) = delete;

  const AppSettings& settings() const { return settings_; }
  const std::string& statusMessage() const { return statusMessage_; }
  // When the status message was written, by this process or the one that wrote it to the
  // record; nothing for the start-up text.
  const std::optional<Date>& statusMessageTime() const { return statusMessageTime_; }
  bool launchAtLogin() const { return launchAtLogin_; }
  const std::optional<URL>& desktopURL() const { return desktopURL_; }
  bool isArranging() const { return isArranging_; }
  // The Desktop entries the last arrangement that ran left where they stood, because their
  // paths cannot be given to the desktop (a control character in a name); each is logged.
  const std::vector<URL>& leftOutOfLastArrangement() const { return leftOut_; }
  SettingsStore& store() { return *store_; }
  // Why the last change of a setting did not reach the store (a std::system_error, as the
  // store threw it); null when it did. The setting holds for this run all the same.
  const std::exception_ptr& settingsSaveFailure() const { return settingsSaveFailure_; }

  // The observer is called before every write of an observable property, once per write,
  // also when the new value equals the old one. Main thread.
  ObserverId addObserver(std::function<void(ObservedProperty)> willChange);
  void removeObserver(ObserverId id);

  // The names of the pinned Desktop folder entries and the excluded name patterns, as given
  // (the command layer checks them: isPinnableName, isExclusionPattern).
  void setPinnedItems(std::vector<std::string> value);
  void setExcludedPatterns(std::vector<std::string> value);
  void setSortKey(SortKey value);
  void setFlow(QueueFlow value);
  void setDisplays(DisplayQueues value);
  void setFillGaps(bool value);
  void setAutomaticallyArrange(bool value);
  void setFinderLayoutConfirmed(bool value);
  void setArrangeMountedVolumes(bool value);
  void setGridSpacing(double value);
  void setColumnSpacing(double value);

  void arrangeNow();
  void restoreLastPositions();
  // Restores layout number of the history (1 the newest), with the status messages of
  // restoreLastPositions; a number the history does not hold is a failed restore that moves
  // nothing (its message says how many layouts the history holds).
  void restoreLayout(std::size_t number);
  void authorizeDesktopFolder();
  void setLaunchAtLogin(bool enabled);
  // The displays changed (one plugged in, taken away or moved, or another made the primary
  // one): with automatic arrangement on, an arrangement follows, after the same delay as one
  // for a change of the Desktop folder, so that the layout kept for the displays as they are
  // now is put back. Main thread.
  void handleDisplayChange();

  // Who hears of an automatic arrangement that failed (app/failure_notice.h): the tray
  // application, while it lives. None at first.
  void setFailureNotifier(std::weak_ptr<FailureNotifying> notifier) {
    failureNotifier_ = std::move(notifier);
  }

 private:
  TessaryController(std::shared_ptr<SettingsStore> store,
                    std::shared_ptr<LoginItemControlling> loginItem,
                    ControllerEnvironment environment);

  void restoreDesktopAuthorization();
  void startMonitoring(const URL& url);
  void handleDesktopChange();
  // Runs an automatic arrangement once no further request came for the debounce delay.
  void scheduleAutomaticArrangement();
  // The grid of the settings on the primary display, on its desktop's cells when it has them.
  DesktopGrid makeGrid(const Screen& primary) const;
  // Builds and runs the coordinator of one arrangement; throws what it throws.
  ArrangementOutcome runArrangement();
  // Runs restore over a coordinator for the primary display and writes its status message.
  void restoreWith(const std::function<void(const LayoutCoordinator&)>& restore);
  std::shared_ptr<FinderDesktopClient> makeClient() const;
  void changeSettings(const std::function<void(AppSettings&)>& change);

  void willChange(ObservedProperty property);
  void setSettings(const AppSettings& settings);
  void setStatusMessage(std::string message);
  void setLaunchAtLoginState(bool value);
  void log(LogLevel level, const std::string& message) const;

  AppSettings settings_;
  std::exception_ptr settingsSaveFailure_;
  std::string statusMessage_;
  std::optional<Date> statusMessageTime_;
  bool launchAtLogin_ = false;
  std::shared_ptr<SettingsStore> store_;
  std::shared_ptr<LoginItemControlling> loginItem_;
  std::unique_ptr<DesktopMonitor> monitor_;
  std::optional<URL> desktopURL_;
  bool isArranging_ = false;
  std::vector<URL> leftOut_;
  std::optional<MainQueue::TaskId> automaticArrangementTask_;
  ControllerEnvironment environment_;
  std::map<ObserverId, std::function<void(ObservedProperty)>> observers_;
  ObserverId nextObserverId_ = 1;
  std::weak_ptr<FailureNotifying> failureNotifier_;
};

}  // namespace tessary
