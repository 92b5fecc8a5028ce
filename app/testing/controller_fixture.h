// A controller wired to fakes of every outside effect, for the tests of the controller and
// of the layers above it: preferences and bookmarks in memory, a scriptable login item,
// screens and folder chooser, the manual-clock main queue, a memory log and the real desktop
// host over an in-memory surface. The Desktop folder is a real temporary folder, so the
// inventory and the monitor work on real entries.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/tessary_controller.h"
#include "app/testing/manual_clock_queue.h"
#include "app/testing/memory_log.h"
#include "base/testing/temporary_directory.h"
#include "desktop/desktop_inventory.h"
#include "desktop/folder_listing.h"
#include "host/desktop_host.h"
#include "host/testing/memory_surface.h"
#include "persistence/testing/fake_bookmarks.h"
#include "persistence/testing/memory_preferences.h"

namespace tessary::testing {

class FakeLoginItem final : public LoginItemControlling {
 public:
  bool isEnabled() override {
    ++reads;
    return enabled;
  }
  void setEnabled(bool value) override {
    requests.push_back(value);
    if (failWith) throw std::system_error(*failWith, std::generic_category());
    enabled = approvalRequired ? false : value;
  }

  bool enabled = false;
  bool approvalRequired = false;  // registering succeeds but the item stays off
  std::optional<int> failWith;    // every change throws this errno
  int reads = 0;
  std::vector<bool> requests;
};

class FakeScreens final : public ScreenListing {
 public:
  std::vector<Screen> screens() override {
    ++reads;
    return list;
  }
  // The worked example: 1440 x 900 with a 25-point top bar and a 70-point dock.
  std::vector<Screen> list = {Screen{{{0, 0}, {1440, 900}}, {{0, 70}, {1440, 805}}}};
  int reads = 0;
};

class FakeChooser final : public FolderChoosing {
 public:
  std::optional<URL> chooseFolder(const FolderChooserRequest& request) override {
    requests.push_back(request);
    return answer;
  }
  std::optional<URL> answer;
  std::vector<FolderChooserRequest> requests;
};

// Counts the scripts that reach the desktop host and can run a hook before each one.
class CountingEngine final : public ScriptEngine {
 public:
  explicit CountingEngine(std::shared_ptr<ScriptEngine> inner) : inner_(std::move(inner)) {}
  std::string execute(std::string_view source) override {
    scripts.emplace_back(source);
    if (beforeEach) beforeEach();
    return inner_->execute(source);
  }
  std::vector<std::string> scripts;
  std::function<void()> beforeEach;

 private:
  std::shared_ptr<ScriptEngine> inner_;
};

// Dates by entry name; entries not named get no dates.
class ScriptedResourceReader final : public DesktopResourceReading {
 public:
  explicit ScriptedResourceReader(std::map<std::string, double> dates) : dates_(std::move(dates)) {}
  DesktopResourceValues resourceValues(const URL& url) override {
    DesktopResourceValues values;
    const std::string name = url.lastPathComponent();
    if (auto found = dates_.find(name); found != dates_.end()) {
      values.addedToDirectoryDate = Date{found->second};
    }
    values.isHidden = name.starts_with('.');
    return values;
  }

 private:
  std::map<std::string, double> dates_;
};

class ControllerFixture {
 public:
  ControllerFixture() {
    home = root / "home";
    desktop = home / "Desktop";
    std::filesystem::create_directories(desktop);
    engine = std::make_shared<CountingEngine>(std::make_shared<host::DesktopHost>(surface));
  }
  ~ControllerFixture() {
    controller.reset();
  }
  ControllerFixture(const ControllerFixture&) = delete;
  ControllerFixture& operator=(const ControllerFixture&) = delete;

  URL desktopURL() const { return URL::fileURL(desktop.string(), true); }

  // Creates an entry of the Desktop folder with an added date, and the icon the surface
  // shows for it (unplaced unless a point is given).
  URL addEntry(const std::string& name, double dateAdded,
               std::optional<Point> at = std::nullopt) {
    const std::filesystem::path path = desktop / name;
    std::ofstream(path).put('x');
    dates[name] = dateAdded;
    surface->addItem(path.string());
    if (at) surface->store(path.string(), *at);
    return URL::fileURL(path.string());
  }

  // Stores a grant of the Desktop folder, as an earlier run would have left it.
  void storeGrant() { preferences->setData("desktopBookmark", FakeBookmarks::bookmarkOf(desktopURL())); }

  std::shared_ptr<TessaryController>& start() {
    ControllerEnvironment environment;
    environment.screens = screens;
    environment.mainQueue = queue;
    environment.log = log;
    environment.folderChooser = folderChooser ? folderChooser : chooser;
    environment.scriptEngine = engine;
    environment.desktopDirectory = [this]() -> std::optional<URL> { return desktopURL(); };
    environment.homeDirectory = [this]() -> std::optional<URL> {
      return URL::fileURL(home.string(), true);
    };
    environment.listFolder = [](const URL& folder) { return listFolderEntries(folder); };
    environment.makeResourceReader = [this]() -> std::shared_ptr<DesktopResourceReading> {
      return std::make_shared<ScriptedResourceReader>(dates);
    };
    environment.statusRecord = statusRecord;
    environment.watchDesktop = watchDesktop;
    controller = TessaryController::create(std::make_shared<SettingsStore>(preferences, bookmarks),
                                           loginItem, std::move(environment));
    return controller;
  }

  // How many scripts of each kind reached the host.
  std::size_t scriptsStartingWith(std::string_view prefix) const {
    std::size_t n = 0;
    for (const std::string& script : engine->scripts) n += script.starts_with(prefix) ? 1 : 0;
    return n;
  }

  TemporaryDirectory temporary;  // removed last, after everything that may use it
  std::filesystem::path root = temporary.path(), home, desktop;
  std::shared_ptr<MemoryPreferencesDomain> preferences = std::make_shared<MemoryPreferencesDomain>();
  std::shared_ptr<FakeBookmarks> bookmarks = std::make_shared<FakeBookmarks>();
  std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();
  std::shared_ptr<FakeScreens> screens = std::make_shared<FakeScreens>();
  std::shared_ptr<ManualClockQueue> queue = std::make_shared<ManualClockQueue>();
  std::shared_ptr<MemoryLog> log = std::make_shared<MemoryLog>();
  std::shared_ptr<FakeChooser> chooser = std::make_shared<FakeChooser>();
  // The controller's chooser when set (it may ask `chooser` in turn); else `chooser`.
  std::shared_ptr<FolderChoosing> folderChooser;
  // The controller's environment watches the granted folder (the tray application, `watch`).
  bool watchDesktop = true;
  // Keeps the status messages when set.
  std::shared_ptr<StatusRecording> statusRecord;
  std::shared_ptr<host::testing::MemorySurface> surface =
      std::make_shared<host::testing::MemorySurface>();
  std::shared_ptr<CountingEngine> engine;
  std::map<std::string, double> dates;
  std::shared_ptr<TessaryController> controller;
};

}  // namespace tessary::testing
