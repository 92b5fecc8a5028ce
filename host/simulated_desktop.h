// The simulated desktop, the embedded default surface. Its items are the visible entries of
// a Desktop folder (sorted by name; folders with a final "/") followed by the visible
// folders under the volume roots (the mounted removable disks, with a final "/"); the Desktop
// folder's entries are kept from one operation to the next while the folder is provably
// unchanged (desktopFolderReads() says more). The icon positions and the simulated displays
// live in one JSON state file, which every operation reads afresh (parsing it again only when
// its bytes changed), so a person or a test may edit it between two scripts:
//
//   {"screens": [{"frame": {"x": 0, "y": 0, "width": 1440, "height": 900},
//                 "visibleFrame": {"x": 0, "y": 70, "width": 1440, "height": 805}}],
//    "positions": [{"path": "/home/me/Desktop/a.txt", "x": 1290, "y": 60}, ...]}
//
// Any JSON text of this form is read; the desktop writes it compact, on one line, its keys
// in order. A path that is not UTF-8 is kept as "pathHex" (its bytes in hexadecimal) instead of
// "path". The file is replaced atomically (temporary file, fsync, rename). A file that cannot
// be read as this form is renamed aside to "<name>.corrupt-<UTC time>" and the desktop starts
// empty with the default display; one that cannot be read at all (no permission, not a
// regular file, over 64 MiB) fails the operation (std::system_error) and is left alone. Positions are desktop points (origin top left, y down);
// the screens use the window system's convention (origin bottom left, y up). Calling thread;
// two processes writing at the same moment may lose one of the two writes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/desktop_surface.h"
#include "host/stored_points.h"

namespace tessary::host {

// The parts of one listing of the desktop's folders (simulated_desktop.cpp).
struct ListedFolder;
struct ListingUse;
class ItemListing;

class SimulatedDesktop final : public DesktopSurface {
 public:
  // REQUIRES: the paths are absolute.
  SimulatedDesktop(std::filesystem::path desktopFolder,
                   std::vector<std::filesystem::path> volumeRoots,
                   std::filesystem::path stateFile);
  ~SimulatedDesktop() override;

  // /media/<user> and /run/media/<user>, where removable disks are mounted.
  static std::vector<std::filesystem::path> defaultVolumeRoots(std::string_view userName);
  // <stateHome>/tessary/simulated-desktop.json.
  static std::filesystem::path defaultStateFile(const std::filesystem::path& stateHome);
  // The 1440 x 900 display with a 25-point top bar and a 70-point dock.
  static Screen defaultScreen();

  // Throws std::system_error when the Desktop folder cannot be listed; a volume root that
  // does not exist holds no disks.
  std::vector<std::string> itemPaths() override;
  std::optional<Point> position(const std::string& path) override;
  std::vector<std::optional<Point>> positions(const std::vector<std::string>& paths) override;
  // Stores the points of the paths that name desktop items (a non-finite point is refused
  // too), drops the points of items that are gone, and replaces the state file once.
  void setPositions(const std::vector<std::pair<std::string, Point>>& placements) override;
  // Each of these lists the folders once, and learns from that one listing both which paths
  // are items and which of them exist (a link whose target is gone does not).
  std::vector<std::string> existingItemPaths() override;
  std::string existingItemPathsText(char separator) override;
  std::vector<std::optional<Point>> existingPositions(const std::vector<std::string>& paths) override;
  void setExistingPositions(const std::vector<std::pair<std::string, Point>>& placements) override;
  std::string name() const override { return "simulated"; }
  // The displays of the state file; an empty list when it cannot be read.
  std::vector<Screen> screens() override;

  // How many times the Desktop folder has been read so far. An operation reuses the entries
  // read last (never the ".hidden" file's names, whether links' targets exist, or the volume
  // roots: those are asked afresh) when the folder is provably unchanged since: the same
  // folder at the path, its modification and change stamps the same and from a clock tick
  // before that read began.
  std::size_t desktopFolderReads() const { return desktopFolderReads_; }

  const std::filesystem::path& stateFile() const { return stateFile_; }

  struct State {
    std::vector<Screen> screens;
    StoredPoints positions;  // by itemKey()

    friend bool operator==(const State&, const State&) = default;
  };
  // The state a file's text holds, or nothing when it is not in the state form. The first
  // reads only the form the writer writes (its keys in order, plain strings and numbers)
  // and gives nothing for any other text; the second reads any JSON text. Where the first
  // gives a state, the second gives the same.
  static std::optional<State> readPlainState(std::string_view text);
  static std::optional<State> readDocumentState(std::string_view text);
  // The state file's text for a state: written directly, and through a JSON document. Both
  // give the same bytes.
  static std::string stateText(const State& state);
  static std::string stateDocumentText(const State& state);

 private:
  // positions() and setPositions(), of only the paths that exist when onlyExisting; each
  // lists the folders once and reads the state file once.
  std::vector<std::optional<Point>> pointsOf(const std::vector<std::string>& paths,
                                             bool onlyExisting);
  void place(const std::vector<std::pair<std::string, Point>>& placements, bool onlyExisting);

  // The items, the Desktop folder's entries read again only when they may have changed.
  // Throws std::filesystem::filesystem_error when a folder cannot be listed.
  ItemListing listItems(const ListingUse& use);

  // The state as the file holds it now. The file is read on every call; it is parsed again
  // only when its bytes differ from those parsed last.
  const State& loadState();
  // Writes the state and keeps it as the state last parsed (taken, not copied).
  void saveState(State state);

  std::filesystem::path desktopFolder_;
  std::vector<std::filesystem::path> volumeRoots_;
  std::filesystem::path stateFile_;
  std::string parsedContents_;  // the bytes that cachedState_ was read from
  std::optional<State> parsedState_;
  std::unique_ptr<ListedFolder> lastListing_;  // the Desktop folder as read last
  std::size_t desktopFolderReads_ = 0;
};

}  // namespace tessary::host
