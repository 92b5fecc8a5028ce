// A real TessaryController over in-memory fakes of its outside world, for the ui tests.
// Main thread.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <variant>

#include "app/tessary_controller.h"
#include "desktop/finder_desktop_error.h"
#include "persistence/file_bookmarks.h"
#include "persistence/preferences_domain.h"
#include "persistence/settings_store.h"
#include "persistence/testing/fake_bookmarks.h"
#include "ui/qt_main_queue.h"

namespace tessary::testing {

// Keeps each value in the type it was set with. Reading converts only between bool and number: a
// stored 1.0 reads as true, and a stored true reads as 1. A missing key or any other type gives
// false, 0 or no value, depending on the getter.
class MemoryPreferences final : public PreferencesDomain {
 public:
  using Value = std::variant<bool, double, std::string, Bytes>;

  // True for a stored value of any type, so a stored false can be told from a missing key, which
  // boolForKey cannot do.
  bool hasObject(std::string_view key) override { return values.count(std::string(key)) > 0; }
  bool boolForKey(std::string_view key) override {
    const Value* v = find(key);
    if (v == nullptr) return false;
    if (const bool* b = std::get_if<bool>(v)) return *b;
    if (const double* d = std::get_if<double>(v)) return *d != 0;
    return false;
  }
  double doubleForKey(std::string_view key) override {
    const Value* v = find(key);
    if (v == nullptr) return 0;
    if (const double* d = std::get_if<double>(v)) return *d;
    if (const bool* b = std::get_if<bool>(v)) return *b ? 1 : 0;
    return 0;
  }
  std::optional<std::string> stringForKey(std::string_view key) override {
    const Value* v = find(key);
    if (v == nullptr) return std::nullopt;
    if (const std::string* s = std::get_if<std::string>(v)) return *s;
    return std::nullopt;
  }
  std::optional<Bytes> dataForKey(std::string_view key) override {
    const Value* v = find(key);
    if (v == nullptr) return std::nullopt;
    if (const Bytes* b = std::get_if<Bytes>(v)) return *b;
    return std::nullopt;
  }
  // Setting replaces the type along with the value: after a setBool on the same key, stringForKey
  // gives no value.
  void setString(std::string_view key, std::string_view value) override {
    values[std::string(key)] = std::string(value);
  }
  void setBool(std::string_view key, bool value) override { values[std::string(key)] = value; }
  void setDouble(std::string_view key, double value) override { values[std::string(key)] = value; }
  void setData(std::string_view key, const Bytes& value) override { values[std::string(key)] = value; }

  // The transparent comparison lets find() search with a string_view without building a string.
  std::map<std::string, Value, std::less<>> values;

 private:
  // The pointer leads into the map and holds until that entry is erased. The getters copy the
  // value out before they return.
  const Value* find(std::string_view key) const {
    const auto found = values.find(key);
    return found == values.end() ? nullptr : &found->second;
  }
};

// Acts as if no folder could ever be remembered: creating a bookmark throws the error of a missing
// file, and resolving gives nothing, whatever the bytes.
class NoBookmarks final : public FileBookmarking {
 public:
  Bytes createBookmark(const URL&) override {
    throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory));
  }
  std::optional<ResolvedBookmark> resolveBookmark(const Bytes&) override { return std::nullopt; }
  void startAccessing(const URL&) override {}
  void stopAccessing(const URL&) override {}
};

class FakeLoginItem final : public LoginItemControlling {
 public:
  bool isEnabled() override { return enabled; }
  void setEnabled(bool value) override {
    // Throws before enabled is touched, so a failed switch leaves the old value in place, whether
    // it was meant to turn the item on or off.
    if (fails) throw std::system_error(std::make_error_code(std::errc::permission_denied));
    enabled = value;
  }
  bool enabled = false;
  bool fails = false;
};

// Gives the same single screen on each call, so the results do not depend on the machine that runs
// the tests.
class OneScreen final : public ScreenListing {
 public:
  std::vector<Screen> screens() override {
    return {Screen{{{0, 0}, {1440, 900}}, {{0, 70}, {1440, 805}}}};
  }
};

// Answers at once with no folder, so a test neither waits on a dialog nor gains a grant through
// it.
class CancellingChooser final : public FolderChoosing {
 public:
  std::optional<URL> chooseFolder(const FolderChooserRequest&) override { return std::nullopt; }
};

// Throws for every script, so no test reaches a real desktop through it.
class FailingScripts final : public ScriptEngine {
 public:
  std::string execute(std::string_view) override { throw FinderDesktopError::scriptFailed(""); }
};

// The preferences and the login item are shared with the controllers made here, so a test can read
// or change them while a controller is in use. A second controller from the same fixture finds the
// preferences the first one left.
struct ControllerFixture {
  std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
  std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();

  // The Desktop folder the controller finds granted at its start (as an earlier run left
  // it); none by default.
  std::optional<URL> grantedFolder;

  // grantedFolder has to be set before this call, which reads it once and does not look at it
  // again.
  std::shared_ptr<TessaryController> makeController() {
    std::shared_ptr<FileBookmarking> bookmarks = std::make_shared<NoBookmarks>();
    // A grant needs two halves: bookmarks that can be resolved, and the bookmark's bytes stored in
    // the preferences before the controller is created.
    if (grantedFolder) {
      bookmarks = std::make_shared<FakeBookmarks>();
      preferences->setData("desktopBookmark", FakeBookmarks::bookmarkOf(*grantedFolder));
    }
    ControllerEnvironment environment;
    environment.screens = std::make_shared<OneScreen>();
    environment.mainQueue = std::make_shared<QtMainQueue>();
    environment.folderChooser = std::make_shared<CancellingChooser>();
    environment.scriptEngine = std::make_shared<FailingScripts>();
    // The folder is copied into the function, so a later change to grantedFolder does not reach
    // this controller.
    environment.desktopDirectory = [folder = grantedFolder] { return folder; };
    environment.homeDirectory = [] { return std::optional<URL>(); };
    environment.listFolder = [](const URL&) { return std::vector<URL>{}; };
    environment.makeResourceReader = [] { return std::shared_ptr<DesktopResourceReading>(); };
    return TessaryController::create(
        std::make_shared<SettingsStore>(preferences, std::move(bookmarks)), loginItem,
        std::move(environment));
  }
};

}  // namespace tessary::testing
