// The controller's startup, setters, commands and automatic arrangement. Everything here
// runs on the main thread; the only other thread is the monitor's, whose callback does
// nothing but post to the main queue.
#include "app/tessary_controller.h"

#include <chrono>
#include <exception>
#include <utility>

#include "app/error_description.h"
#include "app/failure_notice.h"
#include "app/status_texts.h"
#include "core/desktop_grid.h"
#include "core/layout_coordinator.h"
#include "core/utc_timestamp.h"
#include "desktop/desktop_inventory.h"
#include "desktop/desktop_monitor.h"
#include "desktop/finder_script_protocol.h"

namespace tessary {
namespace {

constexpr std::string_view kCategory = "controller";
constexpr auto kDebounceDelay = std::chrono::milliseconds(400);
constexpr std::string_view kBookmarkKey = "desktopBookmark";

// The texts the controller shows: the status messages, and the chooser's.
namespace text {
using namespace status_text;
constexpr const char* chooserMessage = chooser_text::message;
constexpr const char* chooserPrompt = chooser_text::prompt;
}  // namespace text

// Only a value strictly above the minimum is kept, so NaN stores the minimum too.
double atLeast(double value, double minimum) { return value > minimum ? value : minimum; }

// The displays, the primary one first; one empty screen when there is none.
std::vector<Screen> displays(ScreenListing& screens) {
  std::vector<Screen> list = screens.screens();
  if (list.empty()) list.push_back(Screen{});
  return list;
}

// The name the layouts per display geometry are kept under: the primary display's geometry;
// with a queue on each display, the layout holds their icons too, so every display's, joined
// by commas.
std::string layoutGeometryName(const std::vector<Screen>& screens, DisplayQueues queues) {
  std::string name = geometryName(screens.front());
  if (queues != DisplayQueues::each) return name;
  for (std::size_t i = 1; i < screens.size(); ++i) name += "," + geometryName(screens[i]);
  return name;
}

}  // namespace

std::shared_ptr<TessaryController> TessaryController::create(
    std::shared_ptr<SettingsStore> store, std::shared_ptr<LoginItemControlling> loginItem,
    ControllerEnvironment environment) {
  std::shared_ptr<TessaryController> controller(
      new TessaryController(std::move(store), std::move(loginItem), std::move(environment)));
  // The grant needs the controller to be shared already: the monitor's callback holds it
  // weakly.
  controller->restoreDesktopAuthorization();
  return controller;
}

TessaryController::TessaryController(std::shared_ptr<SettingsStore> store,
                                     std::shared_ptr<LoginItemControlling> loginItem,
                                     ControllerEnvironment environment)
    : statusMessage_(text::ready),
      store_(std::move(store)),
      loginItem_(std::move(loginItem)),
      environment_(std::move(environment)) {
  if (environment_.statusRecord) {
    if (std::optional<StatusRecordEntry> last = environment_.statusRecord->load()) {
      statusMessage_ = std::move(last->message);
      statusMessageTime_ = last->time;
    }
  }
  settings_ = store_->loadSettings();
  launchAtLogin_ = loginItem_->isEnabled();
}

TessaryController::~TessaryController() = default;

TessaryController::ObserverId TessaryController::addObserver(
    std::function<void(ObservedProperty)> willChange) {
  const ObserverId id = nextObserverId_++;
  observers_.emplace(id, std::move(willChange));
  return id;
}

void TessaryController::removeObserver(ObserverId id) { observers_.erase(id); }

void TessaryController::willChange(ObservedProperty property) {
  // An observer may remove itself while being told; walk a copy.
  const auto observers = observers_;
  for (const auto& [id, observer] : observers) observer(property);
}

void TessaryController::setSettings(const AppSettings& settings) {
  willChange(ObservedProperty::settings);
  settings_ = settings;
}

void TessaryController::setStatusMessage(std::string message) {
  willChange(ObservedProperty::statusMessage);
  statusMessage_ = std::move(message);
  statusMessageTime_ = currentDate();
  if (!environment_.statusRecord) return;
  try {
    environment_.statusRecord->save(StatusRecordEntry{statusMessage_, *statusMessageTime_});
  } catch (const std::exception&) {
    log(LogLevel::error,
        "Status message not kept: " + localizedDescription(std::current_exception()));
  }
}

void TessaryController::setLaunchAtLoginState(bool value) {
  willChange(ObservedProperty::launchAtLogin);
  launchAtLogin_ = value;
}

void TessaryController::log(LogLevel level, const std::string& message) const {
  if (environment_.log) environment_.log->write(level, kCategory, message);
}

// --- Settings ---------------------------------------------------------------------------

void TessaryController::changeSettings(const std::function<void(AppSettings&)>& change) {
  AppSettings changed = settings_;
  change(changed);
  setSettings(changed);
  try {
    store_->saveSettings(settings_);
    settingsSaveFailure_ = nullptr;
  } catch (const std::exception&) {
    // The setting holds for this run; the store keeps what it had.
    settingsSaveFailure_ = std::current_exception();
    log(LogLevel::error,
        "Settings save failed: " + localizedDescription(settingsSaveFailure_));
  }
}

void TessaryController::setPinnedItems(std::vector<std::string> value) {
  changeSettings([&](AppSettings& s) { s.pinnedItems = std::move(value); });
}
void TessaryController::setExcludedPatterns(std::vector<std::string> value) {
  changeSettings([&](AppSettings& s) { s.excludedPatterns = std::move(value); });
}
void TessaryController::setSortKey(SortKey value) {
  changeSettings([&](AppSettings& s) { s.sortKey = value; });
}
void TessaryController::setFlow(QueueFlow value) {
  changeSettings([&](AppSettings& s) { s.flow = value; });
}
void TessaryController::setDisplays(DisplayQueues value) {
  changeSettings([&](AppSettings& s) { s.displays = value; });
}
void TessaryController::setFillGaps(bool value) {
  changeSettings([&](AppSettings& s) { s.fillGaps = value; });
}
void TessaryController::setAutomaticallyArrange(bool value) {
  changeSettings([&](AppSettings& s) { s.automaticallyArrange = value; });
}
void TessaryController::setFinderLayoutConfirmed(bool value) {
  changeSettings([&](AppSettings& s) { s.finderLayoutConfirmed = value; });
}
void TessaryController::setArrangeMountedVolumes(bool value) {
  changeSettings([&](AppSettings& s) { s.arrangeMountedVolumes = value; });
}
void TessaryController::setGridSpacing(double value) {
  changeSettings([&](AppSettings& s) { s.gridSpacing = atLeast(value, kMinimumGridSpacing); });
}
void TessaryController::setColumnSpacing(double value) {
  changeSettings(
      [&](AppSettings& s) { s.columnSpacing = atLeast(value, kMinimumColumnSpacing); });
}

// --- Arrange and restore ----------------------------------------------------------------

std::shared_ptr<FinderDesktopClient> TessaryController::makeClient() const {
  return std::make_shared<FinderDesktopClient>(
      FinderDesktopConfiguration{settings_.gridSpacing},
      std::make_shared<AppleScriptRunner>(environment_.scriptEngine));
}

DesktopGrid TessaryController::makeGrid(const Screen& primary) const {
  return makeDesktopGrid(primary.frame, primary.visibleFrame, settings_.gridSpacing,
                         settings_.columnSpacing, primary.cells, settings_.flow);
}

void TessaryController::arrangeNow() {
  log(LogLevel::info, "Arrangement requested");
  if (isArranging_) return;
  leftOut_.clear();
  if (!desktopURL_) {
    setStatusMessage(text::grantRequired);
    return;
  }
  willChange(ObservedProperty::arranging);
  isArranging_ = true;
  // Reset on every path, also when an observer or the log throws on the way out; observers
  // are told of the reset, but one that throws then cannot keep the flag set.
  struct ArrangingReset {
    TessaryController& controller;
    ~ArrangingReset() {
      try {
        controller.willChange(ObservedProperty::arranging);
      } catch (...) {
      }
      controller.isArranging_ = false;
    }
  } reset{*this};
  try {
    leftOut_ = runArrangement().leftOut;
    for (const URL& url : leftOut_) {
      log(LogLevel::info, "Left out of the arrangement (a control character in its path): " +
                              url.path());
    }
    log(LogLevel::info, "Arrangement completed");
    setStatusMessage(text::arranged);
  } catch (const LayoutCoordinatorError&) {
    setStatusMessage(text::confirmationRequired);
  } catch (...) {
    const std::string description = localizedDescription(std::current_exception());
    log(LogLevel::error, "Arrangement failed: " + description);
    setStatusMessage(text::arrangeFailed + description);
  }
}

ArrangementOutcome TessaryController::runArrangement() {
  const std::shared_ptr<FinderDesktopClient> client = makeClient();
  // One reading of the displays gives the bounds, the grid and the other displays.
  const std::vector<Screen> screens = displays(*environment_.screens);
  const Screen& primary = screens.front();
  const Rect primaryBounds = primary.frame;
  const DesktopGrid grid = makeGrid(primary);
  LayoutCoordinator coordinator{
      .inventory =
          [folder = *desktopURL_, volumes = settings_.arrangeMountedVolumes, client,
           listFolder = environment_.listFolder,
           makeReader = environment_.makeResourceReader] {
            DesktopInventory inventory{
                .urlProvider = [&] { return listFolder(folder); },
                .resourceReader = makeReader(),
                .desktopItemProvider =
                    [&]() -> std::vector<URL> {
                  if (!volumes) return {};
                  return client->desktopItemURLs();
                },
                .desktopDirectoryURL = folder,
            };
            return inventory.loadItems();
          },
      .positioning = client,
      .snapshots = store_,
      .primaryBounds = primaryBounds,
      .grid = grid,
      .isFinderLayoutConfirmed = settings_.finderLayoutConfirmed,
      .isPlaceable = isScriptablePath,
      .sortKey = settings_.sortKey,
      .names = environment_.names,
      .otherDisplays = otherDisplaysOf(screens, settings_.displays, settings_.gridSpacing,
                                       settings_.columnSpacing, settings_.flow),
      .offDisplayJoinsPrimary = settings_.displays == DisplayQueues::each,
      .held = HeldItems(settings_, *desktopURL_),
  };
  // With automatic arrangement on, the layout last arranged on each geometry of the displays
  // is kept, and put back when the displays come back to that geometry (a laptop docked
  // again) before the queue places what it does not hold.
  if (!settings_.automaticallyArrange) return coordinator.arrange(settings_.fillGaps);
  const std::string geometry = layoutGeometryName(screens, settings_.displays);
  if (settings_.finderLayoutConfirmed && store_->lastArrangedGeometry() != geometry) {
    coordinator.layoutToPutBack = store_->geometryLayout(geometry);
    if (coordinator.layoutToPutBack) {
      log(LogLevel::info, "Putting back the layout last arranged at " + geometry);
    }
  }
  ArrangementOutcome outcome = coordinator.arrange(settings_.fillGaps);
  store_->saveGeometryLayout(geometry, outcome.arranged);
  return outcome;
}

void TessaryController::restoreLastPositions() {
  restoreWith([](const LayoutCoordinator& coordinator) { coordinator.restoreLastLayout(); });
}

void TessaryController::restoreLayout(std::size_t number) {
  // A number the history does not hold fails before the desktop is asked anything.
  PositionMap layout;
  try {
    layout = store_->loadLayout(number);
  } catch (...) {
    setStatusMessage(text::restoreFailed + localizedDescription(std::current_exception()));
    return;
  }
  restoreWith([&](const LayoutCoordinator& coordinator) { coordinator.restoreLayout(layout); });
}

void TessaryController::restoreWith(
    const std::function<void(const LayoutCoordinator&)>& restore) {
  try {
    const std::shared_ptr<FinderDesktopClient> client = makeClient();
    const Screen primary = displays(*environment_.screens).front();
    const Rect primaryBounds = primary.frame;
    const DesktopGrid grid = makeGrid(primary);
    LayoutCoordinator coordinator{
        .inventory = [] { return std::vector<DesktopItem>{}; },
        .positioning = client,
        .snapshots = store_,
        .primaryBounds = primaryBounds,
        .grid = grid,
        .isFinderLayoutConfirmed = true,
    };
    restore(coordinator);
    setStatusMessage(text::restored);
  } catch (...) {
    setStatusMessage(text::restoreFailed + localizedDescription(std::current_exception()));
  }
}

// --- Desktop folder grant ---------------------------------------------------------------

void TessaryController::authorizeDesktopFolder() {
  const std::optional<URL> chosen = environment_.folderChooser->chooseFolder(
      FolderChooserRequest{text::chooserMessage, text::chooserPrompt,
                           environment_.desktopDirectory()});
  if (!chosen) return;
  const std::optional<URL> desktop = environment_.desktopDirectory();
  if (!desktop || !isDesktopDirectory(*chosen, *desktop, environment_.homeDirectory())) {
    setStatusMessage(text::chooseDesktop);
    return;
  }
  // The new bookmark is made before the old grant's access ends, so a grant that cannot
  // be saved leaves the folder granted until now fully working.
  Bytes bookmark;
  try {
    bookmark = store_->bookmarks().createBookmark(*chosen);
  } catch (...) {
    setStatusMessage(text::grantNotSaved + localizedDescription(std::current_exception()));
    return;
  }
  try {
    store_->defaults().setData(kBookmarkKey, bookmark);
  } catch (...) {
    setStatusMessage(text::grantNotSaved + localizedDescription(std::current_exception()));
    return;
  }
  if (desktopURL_) store_->bookmarks().stopAccessing(*desktopURL_);
  desktopURL_ = *chosen;
  store_->bookmarks().startAccessing(*chosen);
  startMonitoring(*chosen);
  setStatusMessage(text::granted);
}

void TessaryController::restoreDesktopAuthorization() {
  const std::optional<Bytes> bookmark = store_->defaults().dataForKey(kBookmarkKey);
  if (!bookmark) return;
  // A stale bookmark is used as it is and not written back.
  const std::optional<ResolvedBookmark> resolved = store_->bookmarks().resolveBookmark(*bookmark);
  if (!resolved) return;
  desktopURL_ = resolved->url;
  log(LogLevel::info, "Restored Desktop authorization for " + resolved->url.path());
  store_->bookmarks().startAccessing(resolved->url);
  startMonitoring(resolved->url);
}

// --- Automatic arrangement --------------------------------------------------------------

void TessaryController::startMonitoring(const URL& url) {
  if (!environment_.watchDesktop) return;
  if (monitor_) monitor_->stop();
  // The callback runs on the monitor's thread: it touches no field, only posts.
  auto onChange = [weak = weak_from_this(), queue = environment_.mainQueue] {
    queue->post([weak] {
      if (auto controller = weak.lock()) controller->handleDesktopChange();
    });
  };
  monitor_ = std::make_unique<DesktopMonitor>(url, std::move(onChange), environment_.log,
                                              environment_.arrivals);
  // A monitor that cannot watch logs why and stays idle; the grant stands all the same.
  monitor_->start();
}

void TessaryController::handleDesktopChange() {
  if (!settings_.automaticallyArrange) return;
  log(LogLevel::info, "Automatic desktop event received");
  scheduleAutomaticArrangement();
}

void TessaryController::handleDisplayChange() {
  if (!settings_.automaticallyArrange) return;
  log(LogLevel::info, "Display change received");
  scheduleAutomaticArrangement();
}

void TessaryController::scheduleAutomaticArrangement() {
  if (automaticArrangementTask_) environment_.mainQueue->cancel(*automaticArrangementTask_);
  automaticArrangementTask_ =
      environment_.mainQueue->postAfter(kDebounceDelay, [weak = weak_from_this()] {
        if (auto controller = weak.lock()) {
          // No terminal waits for this one: a failure is told to the notifier.
          const std::shared_ptr<FailureNotifying> notifier = controller->failureNotifier_.lock();
          runNoticingFailure(*controller, notifier.get(), [&] { controller->arrangeNow(); },
                             text::arranged);
        }
      });
}

// --- Launch at login --------------------------------------------------------------------

void TessaryController::setLaunchAtLogin(bool enabled) {
  try {
    loginItem_->setEnabled(enabled);
  } catch (...) {
    const std::string description = localizedDescription(std::current_exception());
    setLaunchAtLoginState(loginItem_->isEnabled());
    log(LogLevel::error, "Login item update failed: " + description);
    setStatusMessage(text::loginFailed + description);
    return;
  }
  setLaunchAtLoginState(loginItem_->isEnabled());
  setStatusMessage(launchAtLogin_ ? text::loginEnabled : text::loginDisabled);
}

}  // namespace tessary
