// The simulated desktop, the embedded default surface. Its items are the visible entries of
// a Desktop folder (sorted by name; folders with a final "/") followed by the visible
// folders under the volume roots (the mounted removable disks, with a final "/"); the Desktop
// folder's entries are kept from one operation to the next while the folder is provably
// unchanged (desktopFolderReads() says more). The icon points and the simulated displays live
// in an SQLite state database (desktop/state_database.h): a table of the displays, in their
// order, and one of the points by item key. Every operation asks whether another process has
// changed the database since it last read it (and reads it again only then), so a person or a
// test may change the displays between two scripts, for example:
//
//   sqlite3 ~/.local/state/tessary/simulated-desktop.db "UPDATE screens
//     SET frame_width = 1920, visible_width = 1920 WHERE number = 0"
//
// A placement writes only the points that change, and drops those of items that are gone, in
// one transaction with the read it starts from; two processes that place at once take turns.
// A new database holds the default display, or what the JSON state file of an earlier version
// ("simulated-desktop.json" beside it) held; that file is imported once and kept as
// "simulated-desktop.json.imported" (it held
//   {"screens": [{"frame": {"x": 0, "y": 0, "width": 1440, "height": 900},
//                 "visibleFrame": {"x": 0, "y": 70, "width": 1440, "height": 805}}],
//    "positions": [{"path": "/home/me/Desktop/a.txt", "x": 1290, "y": 60}, ...]}
// with "pathHex", the bytes in hexadecimal, for a path that is not UTF-8). A file that cannot
// be imported (not in that form, not a regular file, over 64 MiB) is moved aside, and so is a
// database that cannot be used or whatever stands at its name or its folder's, each with a log
// entry; the desktop then starts with the default display. When even that fails, the operation
// fails with the real cause (std::system_error). Positions are desktop points (origin top left,
// y down); the screens use the window system's convention (origin bottom left, y up). Calling
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.h"
#include "desktop/state_database.h"
#include "host/desktop_surface.h"

namespace tessary::host {

// The parts of one listing of the desktop's folders (simulated_desktop.cpp).
struct ListedFolder;
struct ListingUse;
class ItemListing;

class SimulatedDesktop final : public DesktopSurface {
 public:
  // REQUIRES: the paths are absolute. log (may be null) hears of state moved aside.
  SimulatedDesktop(std::filesystem::path desktopFolder,
                   std::vector<std::filesystem::path> volumeRoots,
                   std::filesystem::path stateFile, std::shared_ptr<LogSink> log = nullptr);
  ~SimulatedDesktop() override;

  // /media/<user> and /run/media/<user>, where removable disks are mounted.
  static std::vector<std::filesystem::path> defaultVolumeRoots(std::string_view userName);
  // <stateHome>/tessary/simulated-desktop.db.
  static std::filesystem::path defaultStateFile(const std::filesystem::path& stateHome);
  // The 1440 x 900 display with a 25-point top bar and a 70-point dock.
  static Screen defaultScreen();

  // Throws std::system_error when the Desktop folder cannot be listed; a volume root that
  // does not exist holds no disks.
  std::vector<std::string> itemPaths() override;
  std::optional<Point> position(const std::string& path) override;
  std::vector<std::optional<Point>> positions(const std::vector<std::string>& paths) override;
  // Stores the points of the paths that name desktop items (a non-finite point is refused
  // too) and drops the points of items that are gone, in one transaction.
  void setPositions(const std::vector<std::pair<std::string, Point>>& placements) override;
  // Each of these lists the folders once, and learns from that one listing both which paths
  // are items and which of them exist (a link does, whatever it points to).
  std::vector<std::string> existingItemPaths() override;
  std::string existingItemPathsText(char separator) override;
  std::vector<std::optional<Point>> existingPositions(const std::vector<std::string>& paths) override;
  void setExistingPositions(const std::vector<std::pair<std::string, Point>>& placements) override;
  std::string name() const override { return "simulated"; }
  // The displays of the state database. Throws std::system_error when it cannot be used.
  std::vector<Screen> screens() override;

  // How many times the Desktop folder has been read so far. An operation reuses the entries
  // read last (never the ".hidden" file's names, whether links are still there, or the volume
  // roots: those are asked afresh) when the folder is provably unchanged since: the same
  // folder at the path, its modification and change stamps the same and from a clock tick
  // before that read began.
  std::size_t desktopFolderReads() const { return desktopFolderReads_; }

  const std::filesystem::path& stateFile() const { return stateFile_; }

  struct State {
    std::vector<Screen> screens;
    std::map<std::string, Point> positions;  // by itemKey()

    friend bool operator==(const State&, const State&) = default;
  };
  // The state a JSON state file of an earlier version holds, or nothing when the text is not
  // in that form.
  static std::optional<State> readStateFile(std::string_view text);
  // The state as the database holds it now. For inspection.
  State storedState();

 private:
  // positions() and setPositions(), of only the paths that exist when onlyExisting; each
  // lists the folders once and reads the state file once.
  std::vector<std::optional<Point>> pointsOf(const std::vector<std::string>& paths,
                                             bool onlyExisting);
  void place(const std::vector<std::pair<std::string, Point>>& placements, bool onlyExisting);

  // The items, the Desktop folder's entries read again only when they may have changed.
  // Throws std::filesystem::filesystem_error when a folder cannot be listed.
  ItemListing listItems(const ListingUse& use);

  // The state as the database holds it now, read again only when it may have changed. Throws
  // std::system_error when it cannot be used.
  const State& loadState();
  // The same, on the open database.
  const State& stateIn(SqliteDatabase& database);

  std::filesystem::path desktopFolder_;
  std::vector<std::filesystem::path> volumeRoots_;
  std::filesystem::path stateFile_;
  StateDatabaseFile database_;
  // The state as read last, from the database of generation_ when its data version was
  // dataVersion_.
  std::optional<State> state_;
  std::int64_t dataVersion_ = 0;
  std::uint64_t generation_ = 0;
  std::unique_ptr<ListedFolder> lastListing_;  // the Desktop folder as read last
  std::size_t desktopFolderReads_ = 0;
};

}  // namespace tessary::host
