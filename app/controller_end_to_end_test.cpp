// One arrangement and one restore from end to end on the simulated desktop, with every real
// layer: the preferences file, bookmarks, the inventory with its date-added record, the
// desktop host and the simulated desktop's state file, all in a temporary home.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/tessary_controller.h"
#include "app/testing/controller_fixture.h"
#include "desktop/date_added_record.h"
#include "desktop/folder_listing.h"
#include "desktop/url_resource_reader.h"
#include "host/desktop_host.h"
#include "host/simulated_desktop.h"
#include "persistence/file_preferences_domain.h"
#include "persistence/linux_file_bookmarks.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

TEST(ControllerEndToEnd, ArrangesIntoTheQueueOnTheSimulatedDesktopAndRestores) {
  testing::ControllerFixture f;  // for its temporary home and seams without effects
  const fs::path state = f.home / ".local/state";
  auto record = std::make_shared<DateAddedRecord>(state / "tessary/date-added.json");
  auto surface = std::make_shared<host::SimulatedDesktop>(
      f.desktop, std::vector<fs::path>{f.root / "media"}, state / "tessary/simulated.json");

  // Entries joined the folder in this order, whatever their names and creation order.
  const char* names[] = {"zeta.txt", "Alpha", "report 2.pdf", "report 10.pdf", "beta\"q\".txt"};
  fs::create_directory(f.desktop / "Alpha");
  for (const char* name : names) {
    if (!fs::exists(f.desktop / name)) std::ofstream(f.desktop / name) << name;
  }
  std::ofstream(f.desktop / ".hidden-file");
  double when = 1'700'000'000;
  for (const char* name : names) record->entryArrived((f.desktop / name).string(), Date{when += 60});
  // An icon the user had put somewhere before.
  const fs::path placedBefore = f.desktop / "report 10.pdf";
  surface->setPositions({{placedBefore.string(), Point{300, 400}}});

  auto preferences = std::make_shared<FilePreferencesDomain>(f.home / ".config/tessary/prefs.json");
  auto bookmarks = std::make_shared<LinuxFileBookmarks>(f.desktop);
  preferences->setData("desktopBookmark", bookmarks->createBookmark(f.desktopURL()));
  preferences->setBool("finderLayoutConfirmed", true);

  ControllerEnvironment environment;
  environment.screens = surface;
  environment.mainQueue = f.queue;
  environment.log = f.log;
  environment.folderChooser = f.chooser;
  environment.scriptEngine = std::make_shared<host::DesktopHost>(surface);
  environment.desktopDirectory = [&] { return std::optional<URL>(f.desktopURL()); };
  environment.homeDirectory = [&] { return std::optional<URL>(URL::fileURL(f.home.string(), true)); };
  environment.arrivals = record;
  environment.listFolder = [](const URL& folder) { return listFolderEntries(folder); };
  environment.makeResourceReader = [record]() -> std::shared_ptr<DesktopResourceReading> {
    return std::make_shared<URLResourceReader>(record);
  };
  auto controller = TessaryController::create(
      std::make_shared<SettingsStore>(preferences, bookmarks), f.loginItem, std::move(environment));
  ASSERT_EQ(controller->desktopURL(), f.desktopURL());

  controller->arrangeNow();
  ASSERT_EQ(controller->statusMessage(), "已按加入日期整理主屏幕桌面");
  // The worked example display: slot s at x = 1360 - 130 * (s / 6), y = 105 + 112 * (s % 6).
  for (int rank = 0; rank < 5; ++rank) {
    EXPECT_EQ(surface->position((f.desktop / names[rank]).string()),
              (Point{1360, 105.0 + 112 * rank}))
        << names[rank];
  }

  controller->restoreLastPositions();
  EXPECT_EQ(controller->statusMessage(), "已恢复上一次保存的位置");
  EXPECT_EQ(surface->position(placedBefore.string()), (Point{300, 400}));
  EXPECT_EQ(surface->position((f.desktop / "zeta.txt").string()), (Point{1360, 105}));
}

}  // namespace
}  // namespace tessary
